#pragma once

namespace merovac {

// For its lifetime, the C library's number conversions on this thread (printf's "%f", strtod)
// use "." whatever locale the program set: a library that formats numbers with them writes
// files that read the same on every system. Other threads keep their locale.
class CNumberLocale {
 public:
  CNumberLocale();
  ~CNumberLocale();
  CNumberLocale(const CNumberLocale&) = delete;
  CNumberLocale& operator=(const CNumberLocale&) = delete;

 private:
  struct Saved;
  Saved* saved_;
};

}  // namespace merovac
