#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chain/front_end.hpp"
#include "chain/pipeline.hpp"
#include "settings/number_text.hpp"
#include "report/file_report.hpp"

namespace merovac {
class AdviceFinder;
}
class EnterPressesButtons;
class FileListBox;
class FocusFrame;
class PictureZoom;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class RadioGroup;
class ResultsWindow;

// The main window: the folder and file choice, one button per step with its parameter, the
// stage selector, the log and the picture. It is the pipeline's front end; the handlers
// call the pipeline and hold no step logic of their own.
//
// Every event runs its handler inside the error report: an error ends the handler, its
// message is shown and the program goes on; no exception reaches Qt's event loop. The
// handlers themselves let errors pass, so that one started from another (a selection
// started by a step, a list change started by a folder choice) ends its caller too.
class TMerovac : public QMainWindow, public merovac::FrontEnd {
  Q_OBJECT

 public:
  // MessageBox shows each reported error modally; RecordOnly only records it (tests).
  enum class ErrorReport { MessageBox, RecordOnly };

  // Builds the form and runs FormCreate; FormDestroy runs when the window is destroyed,
  // both inside the error report.
  explicit TMerovac(ErrorReport errorReport = ErrorReport::MessageBox);
  ~TMerovac() override;

  // The controls, in tab order within their parents.
  QWidget* Panel1;
  FileListBox* FileListBox1;
  QPlainTextEdit* Memo1;
  QPushButton* Btn_DirSelect;
  QLineEdit* Edit_Dir;
  QPushButton* Btn_LPFilter;
  QPushButton* Btn_Grad;
  QPushButton* Btn_Prahovani;
  QPushButton* Btn_Analyze;
  RadioGroup* RadioGroup1;
  QPushButton* Btn_LPfilter2;
  QSpinBox* SpEd_Prah;
  QPushButton* Btn_Davka;
  QDoubleSpinBox* FSpEd_LPF1;
  QDoubleSpinBox* FSpEd_LPF2;
  QPushButton* Btn_ViewKonv;
  QPushButton* Button1;
  QScrollArea* ScrollBox1;
  QLabel* Image1;
  QLabel* Label1;
  // Panel1 lies in it: on a screen too low for the panel, the panel scrolls.
  QScrollArea* panelScroll;
  // Shown in the status bar while a batch runs: ends the run after the current picture,
  // as Esc does.
  QPushButton* stopButton;
  // "Výsledky", docked beside the picture.
  ResultsWindow* resultsWindow;

  PictureZoom& zoom() { return *zoom_; }

  // The folder and save dialogs: modal, giving the confirmed full path or "" when
  // cancelled. Tests put their own in place.
  std::function<std::string()> SelectDirectoryDialog1;
  std::function<std::string()> SavePictureDialog1;
  // The save dialog of the last batch run's results: its caption, file filter and suggested
  // name; the confirmed full path or "" when cancelled.
  std::function<std::string(const std::string& caption, const std::string& filter,
                            const std::string& name)>
      SaveResultsDialog;
  // Shows a saved report in the user's default browser.
  std::function<void(const std::string& path)> OpenInBrowser;

  void FormCreate();
  void FormDestroy();
  void Btn_DirSelectClick();
  void FileListBox1Change();
  void FileListBox1Click();
  void Btn_LPFilterClick();
  void Btn_GradClick();
  void Btn_LPfilter2Click();
  void Btn_PrahovaniClick();
  void Btn_AnalyzeClick();
  void Btn_DavkaClick();
  void RadioGroup1Click();
  void Btn_ViewKonvClick();
  void Button1Click();
  void SpEd_PrahChange();

  // The log's context menu: its own editing actions, then those of the last batch run's
  // results, which stay disabled until a batch run has measured something. The caller
  // owns the menu.
  QMenu* logContextMenu();
  // The results window's rows: after a batch run, the same table and page as the command
  // line writes for the same files and parameters; the page can then be opened in the
  // browser.
  void saveBatchCsv();
  void saveBatchXlsx();
  void saveBatchReport();
  void openBatchReport();
  // The status line: the verdict of the last single-picture measurement, naming its
  // picture where that is not the selected one, or the summary of the last batch run.
  QString verdictText() const;
  // Opens a folder as the folder dialog does, or a picture's folder with that picture
  // chosen as a click on it chooses it: a dropped file, or the program's argument.
  void openPath(const std::string& path);
  // The program's arguments after its name: none, or the one picture or folder to open.
  void openArguments(const QStringList& arguments);
  // Ends a running batch after its current picture; nothing otherwise.
  void stopBatch();
  // Lists the folder again (F5), keeping the selection where its files are still there.
  void rereadFolder();
  bool batchRunning() const { return pipeline_.state().BatchMode; }

  merovac::Pipeline& pipeline() { return pipeline_; }
  // Every message the error report has shown, oldest first.
  const std::vector<std::string>& reportedErrors() const { return reportedErrors_; }

  // merovac::FrontEnd
  std::string directory() const override;
  int fileCount() const override;
  std::string fileText(int index) const override;
  bool isFileSelected(int index) const override;
  double lpf1Value() const override;
  double lpf2Value() const override;
  int prahValue() const override;
  void appendLog(const std::string& text) override;
  void scrollLog() override;
  void clearLog() override;
  int itemIndex() const override;
  void setItemIndex(int index) override;
  void setLabelCaption(const std::string& text) override;
  void pictureRendered() override;
  void batchProgress(int done, int total) override;
  void batchError(int index, const std::string& message) override;
  void batchFileDone(int index) override;
  bool batchStopRequested() const override { return stopRequested_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Cursor { Normal, Busy, Responsive };

  void buildForm();
  void makeRoomForParameters();
  void labelTheForm();
  void wireEvents();
  void onClick(QPushButton* button, void (TMerovac::*handler)(), Cursor cursor);
  // Runs a handler for an event: errors go to the error report, then the view shows the
  // picture as the handler left it.
  void handle(const std::function<void()>& handler, Cursor cursor = Cursor::Normal);
  void reportError(const std::string& message);
  void setListDirectory(const std::string& folder);
  // The folder confirmed in the folder dialog, dropped or named on the command line.
  void openFolder(const std::string& folder);
  void showPicture();
  std::string chooseFolder();
  std::string chooseSaveName();

  void showVerdict(const std::string& text);
  void runStep(void (merovac::Pipeline::*step)());
  // The status line's text for a row of the results: its width's line, or why it has none.
  std::string measurementStatus(const merovac::FileReport& report) const;
  std::string batchSummary() const;
  // The controls that start work or change what it works on: off while a batch runs, so
  // that a click then is dropped rather than run after it.
  void setWorkEnabled(bool enabled);

  // Adds a row to the results: the report of a picture whose steps have just run.
  void addResult(merovac::FileReport report);
  // Shows a row's picture with its marks, and its verdict in the status line.
  void showResult(int row);
  void updateResultActions();
  void showAbout();
  // The save dialog's name for the results, "" when cancelled or there are none.
  std::string chooseResultsFile(const char* caption, const char* filter, const char* name);

  // The rows of the results window: those of the last batch run, then the single
  // measurements since. The tables and the page are written from them.
  struct Results {
    merovac::Parameters parameters;  // of the run or measurement that began the rows
    std::vector<merovac::FileReport> reports;
    // Per report: the pixels its result marks red, as y * width + x of its picture.
    std::vector<std::vector<std::uint32_t>> marks;
    std::string reportPath;  // where the page was last saved
  };
  // What the running batch has gathered of its current file.
  struct BatchRun {
    std::vector<std::string> block;  // the file's log lines
    std::optional<std::string> error;
    int selected = 0;  // the files the run was to measure
    std::size_t firstRow = 0;
  };

  const ErrorReport errorReport_;
  const merovac::NumberSeparators separators_;
  merovac::Pipeline pipeline_;
  std::vector<std::string> reportedErrors_;
  // Why the settings file could not be read at start, if it could not.
  std::optional<std::string> settingsUnreadable_;
  Results results_;
  BatchRun batch_;
  // The lines the current single step writes to the log.
  std::vector<std::string> stepLines_;
  QLabel* verdict_ = nullptr;
  bool stopRequested_ = false;
  bool batchStarted_ = false;  // the current run has begun its first file
  FocusFrame* focusFrame_ = nullptr;
  PictureZoom* zoom_ = nullptr;
  std::string shownPath_;  // the file of the picture the view shows
  std::unique_ptr<merovac::AdviceFinder> adviceFinder_;
  EnterPressesButtons* enterKeys_ = nullptr;
};
