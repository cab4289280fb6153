#pragma once

#include <QMainWindow>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "chain/front_end.hpp"
#include "chain/pipeline.hpp"
#include "fibres/all_fibres.hpp"
#include "picture_files/picture_file.hpp"
#include "settings/number_text.hpp"
#include "report/measurement_results.hpp"

class EnterPressesButtons;
class FibresWindow;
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
// call the pipeline and hold no step logic of their own. Its parts by concern: the form and
// its wiring (main_form.cpp), the folder and file choice (file_choice.cpp), the batch run
// (window_batch.cpp), the results, their saving and the status line (window_results.cpp).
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
  // "Výsledky", docked beside the picture; closed and opened again from the menu.
  ResultsWindow* resultsWindow;
  // The menu bar's commands that need the results: CSV, Excel, HTML, the saved page.
  QList<QAction*> resultActions;
  QAction* aboutAction;
  // "Vlákna", docked below the results: the segments of "Všechna vlákna".
  FibresWindow* fibresWindow;
  QAction* allFibresAction;

  PictureZoom& zoom() { return *zoom_; }

  // The folder and save dialogs: modal, giving the confirmed full path or "" when
  // cancelled. Tests put their own in place.
  std::function<std::string()> SelectDirectoryDialog1;
  std::function<std::string()> SavePictureDialog1;
  // What the results' save dialog gives: the confirmed full path ("" when cancelled) and the
  // file type chosen among its filters (one of them, or "" for the first).
  struct ResultsFileChoice {
    ResultsFileChoice(std::string chosenPath = {}, std::string chosenFilter = {})
        : path(std::move(chosenPath)), filter(std::move(chosenFilter)) {}
    std::string path;
    std::string filter;
  };
  // The save dialog of the results: its caption, file filters (";;" between them) and
  // suggested name, opening in resultsSaveFolder(). Tests put their own in place.
  std::function<ResultsFileChoice(const std::string& caption, const std::string& filter,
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
  // "Všechna vlákna": every fibre of the file whose picture the view shows, measured as the
  // command line's --fibres all measures it, on a thread of its own while the window goes on
  // responding. Its segments go to "Vlákna" and are drawn over the view for as long as the
  // view shows that picture unchanged. The chain's state is left as it is: its stages, marks,
  // the label, the stage selector and the log.
  void measureAllFibres();
  bool allFibresRunning() const { return fibreWorker_.joinable(); }

  // The log's context menu: its own editing actions, then the results' saving commands,
  // disabled while there are no results. The caller owns the menu.
  QMenu* logContextMenu();
  // The results window's rows: the same table and page as the command line writes for the
  // same files and parameters; the page can then be opened in the browser.
  void saveBatchCsv();
  void saveBatchXlsx();
  void saveBatchReport();
  void openBatchReport();
  // Where the results' save dialogs open: the folder saved to last, else the listed
  // pictures' folder when the user can write there and it is not the installation's, else
  // the user's documents.
  std::string resultsSaveFolder() const;
  // The status line: what the picture shown is (the verdict of its measurement, whose
  // picture or folder it is where that is not the one chosen), after a batch run its summary.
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
  const merovac::MeasurementResults& results() const { return results_; }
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
  // Outside a batch run always; in one, for the files whose stages the window will paint.
  bool showsPicture() const override;
  void pictureRendered() override;
  void batchProgress(int done, int total) override;
  void batchError(int index, const std::string& message) override;
  void batchFileDone(int index) override;
  bool batchStopRequested() const override { return stopRequested_; }

 signals:
  // "Všechna vlákna" has ended, its segments shown or its error reported.
  void allFibresDone();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Cursor { Normal, Busy, Responsive };

  // The form (main_form.cpp).
  void buildForm();
  void buildStatusBar();
  void makeRoomForParameters();
  void labelTheForm();
  void createMenus();
  void wireEvents();
  void onClick(QPushButton* button, void (TMerovac::*handler)(), Cursor cursor);
  // Runs a handler for an event: errors go to the error report, then the view shows the
  // picture as the handler left it and the status line says what it is.
  void handle(const std::function<void()>& handler, Cursor cursor = Cursor::Normal);
  void reportError(const std::string& message);
  void showPicture();
  std::string chooseSaveName();

  // The folder and file choice (file_choice.cpp).
  void setListDirectory(const std::string& folder);
  // The folder confirmed in the folder dialog, dropped or named on the command line.
  void openFolder(const std::string& folder);
  std::string chooseFolder();

  // The steps.
  void runStep(void (merovac::Pipeline::*step)());
  // After a measurement: the view scrolled so that its lines are in sight.
  void scrollToMeasurement();

  // The batch run (window_batch.cpp).
  // The log lines a batch run has given since the window last painted, into the log.
  void flushLog();
  std::string batchSummary() const;
  // The controls that start work or change what it works on: off while a batch runs, so
  // that a click then is dropped rather than run after it.
  void setWorkEnabled(bool enabled);

  // The results and the status line (window_results.cpp).
  // Keeps the report of a picture whose steps have just run as a row of the results.
  void addResult(merovac::FileReport report);
  // Shows a row's picture with its marks.
  void showResult(int row);
  // The status line and the highlighted row, for the picture the view shows now.
  void describeShownPicture();
  void updateResultActions();
  void showAbout();

  // Every fibre (window_fibres.cpp).
  struct FibresOutcome {
    std::string path;
    std::optional<merovac::FibreSurvey> survey;
    std::string error;
  };
  void takeAllFibres(FibresOutcome outcome);
  // The view's picture with the segments drawn over it, while it is the one they were measured
  // on; none otherwise (the picture shows as it is).
  std::optional<merovac::Picture> fibresOverView() const;
  void showSegment(int id);
  // The save dialog's name for the results, "" when cancelled or there are none.
  ResultsFileChoice chooseResultsFile(const char* caption, const std::string& filter, const char* name);
  void showStatus(const std::string& text);

  const ErrorReport errorReport_;
  const merovac::NumberSeparators separators_;
  // The pictures are read as the command line reads them: BMP, PNG, JPEG and TIFF (its
  // first page).
  merovac::PictureFileReader reader_;
  // The results read pictures again (the advice, the page's thumbnails) through their own, so
  // that what reader_ found stays that of the picture last loaded.
  merovac::PictureFileReader resultsReader_;
  merovac::Pipeline pipeline_;
  std::vector<std::string> reportedErrors_;
  // Why the settings file could not be read at start, if it could not.
  std::optional<std::string> settingsUnreadable_;

  merovac::MeasurementResults results_;
  std::string reportPath_;  // where the page was last saved
  std::string lastSaveFolder_;  // where the results were last saved
  // What the view shows while the picture's change count is `change`: the stage the display
  // rendered last, or the result row chosen with its marks. Once the picture changes again,
  // it shows the file last loaded.
  struct Shown {
    int stage = -1;
    std::string file;
    std::optional<std::size_t> row;
    std::optional<std::uint64_t> change;
  };
  Shown shown_;
  // The row of the pipeline's result stage: the measurement last kept.
  std::optional<std::size_t> resultRow_;
  // The batch run: the files it was to measure, the error of its current file and, once it
  // is over, its summary while the view shows what it left.
  int batchSelected_ = 0;
  std::optional<std::string> batchError_;
  std::string batchSummary_;
  std::optional<std::uint64_t> summaryChange_;
  bool stopRequested_ = false;
  bool batchStarted_ = false;  // the current run has begun its first file
  std::chrono::steady_clock::time_point eventsTaken_;  // when the run last let the window paint
  bool drawsBatchFile_ = false;  // the run's current file is drawn, for the window's next paint
  // The run's log lines and scrolling since the window last painted.
  QStringList pendingLog_;
  bool pendingScroll_ = false;

  QLabel* status_ = nullptr;
  FocusFrame* focusFrame_ = nullptr;
  PictureZoom* zoom_ = nullptr;
  std::string shownPath_;  // the file of the picture the view shows
  EnterPressesButtons* enterKeys_ = nullptr;

  // The segments the view draws while the picture's change count is `change`.
  struct FibreView {
    std::string path;
    merovac::FibreSurvey survey;
    std::optional<std::uint64_t> change;
    std::optional<int> highlighted;
  };
  std::optional<FibreView> fibreView_;
  std::thread fibreWorker_;
};
