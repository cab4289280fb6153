#include <iostream>

int main() {
  std::cout << "merovac-cli: the measuring chain is not complete yet.\n";
  return 0;
}
