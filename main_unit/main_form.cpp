// The main window's form: its controls, the status bar, the menu bar and the event wiring.

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSizePolicy>
#include <QStatusBar>
#include <initializer_list>
#include <memory>

#include "konv_unit/form_controls.hpp"
#include "main_unit/fibres_window.hpp"
#include "main_unit/file_list_box.hpp"
#include "main_unit/keyboard.hpp"
#include "main_unit/main_unit.hpp"
#include "main_unit/picture_zoom.hpp"
#include "main_unit/radio_group.hpp"
#include "main_unit/results_window.hpp"
#include "main_unit/status_line.hpp"
#include "main_unit/window_paths.hpp"
#include "report/xlsx_table.hpp"

namespace {

constexpr char formCaption[] = "Merovac";

// A button of the panel's fixed height of 25 pixels. On the step rows, 24 pixels apart, neighbours
// overlap by one pixel.
QPushButton* button(QWidget* parent, const char* name, const char* caption, int left, int top,
                    int width) {
  return placed(new QPushButton(caption, parent), name, left, top, width, 25);
}

// Where Calibri is missing (most systems but Windows), Carlito has its metrics; else any
// sans-serif face.
QFont calibri(int pixelSize) {
  // Sized in pixels, not points, to keep in step with a form laid out in pixels.
  QFont font;
  font.setFamilies({"Calibri", "Carlito"});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  return font;
}

}  // namespace

// Builds the controls in an order that later steps rely on: the parameter boxes and buttons before
// makeRoomForParameters moves them, the picture's widgets before the status bar's zoom takes them,
// and both dock windows before createMenus asks for their toggle actions. The signals are
// connected separately, in wireEvents.
void TMerovac::buildForm() {
  setObjectName(formCaption);
  setWindowTitle(formCaption);
  // The size the window goes back to when the user leaves the maximized state set below.
  setGeometry(347, 134, 1000, 725);
  setAcceptDrops(true);
  setWindowState(Qt::WindowMaximized);

  auto* client = new QWidget(this);
  auto* layout = new QHBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setCentralWidget(client);

  panelScroll = new QScrollArea(client);
  panelScroll->setObjectName("panelScroll");
  panelScroll->setFrameShape(QFrame::NoFrame);
  // Keeps the scroll area itself out of the tab order, so that Tab goes through the controls in
  // it.
  panelScroll->setFocusPolicy(Qt::NoFocus);
  panelScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  panelScroll->setWidgetResizable(true);
  layout->addWidget(panelScroll);
  Panel1 = new QWidget;
  Panel1->setObjectName("Panel1");
  // The controls' 248 pixels with a margin of 8 on either side.
  Panel1->setFixedWidth(264);

  // Created in tab order.
  FileListBox1 = placed(new FileListBox(Panel1), "FileListBox1", 8, 72, 248, 248);
  Memo1 = placed(new QPlainTextEdit(Panel1), "Memo1", 8, 488, 248, 208);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Tab moves on to the next control, as everywhere else in the window.
  Memo1->setTabChangesFocus(true);
  Btn_DirSelect = button(Panel1, "Btn_DirSelect", "Vyber složku", 8, 8, 248);
  Edit_Dir = placed(new QLineEdit(Panel1), "Edit_Dir", 8, 40, 248, 23);
  Edit_Dir->setReadOnly(true);
  // The step buttons stand at 328, 352, 376, 400 and 424 from top to bottom. Btn_LPfilter2, at
  // 376, is created later than its neighbours, which affects the tab order but not its place.
  Btn_LPFilter = button(Panel1, "Btn_LPFilter", "Low-pass filter 1", 71, 328, 152);
  Btn_Grad = button(Panel1, "Btn_Grad", "Gradient", 71, 352, 152);
  Btn_Prahovani = button(Panel1, "Btn_Prahovani", "Prahování a identifikace", 71, 400, 152);
  Btn_Analyze = button(Panel1, "Btn_Analyze", "Dokonči (MNČ)", 71, 424, 152);
  // Its entries sit beside the step buttons, whose rows are 24 pixels apart.
  RadioGroup1 = placed(new RadioGroup(Panel1, merovac::StageCount, 328 + 12 - 312, 24),
                       "RadioGroup1", 224, 312, 32, 137);
  RadioGroup1->setFont(calibri(11));
  Btn_LPfilter2 = button(Panel1, "Btn_LPfilter2", "Low-pass filter 2", 71, 376, 152);
  SpEd_Prah = placed(new SpinEdit(Panel1), "SpEd_Prah", 8, 400, 61, 23);
  // The range comes before fitToWidestValue, since the widest value depends on it.
  SpEd_Prah->setRange(0, 255);
  SpEd_Prah->setSingleStep(1);
  fitToWidestValue(SpEd_Prah);
  Btn_Davka = button(Panel1, "Btn_Davka", "Analyzuj vybrané soubory", 101, 456, 155);
  FSpEd_LPF1 = parameterEdit(Panel1, "FSpEd_LPF1", 8, 328, 61);
  FSpEd_LPF2 = parameterEdit(Panel1, "FSpEd_LPF2", 8, 376, 61);
  Btn_ViewKonv = button(Panel1, "Btn_ViewKonv", "Konv. jádra", 8, 456, 75);
  Button1 = button(Panel1, "Button1", "SavePic", 85, 696, 75);
  // Hidden, but its command stays in use: the File menu and the results window both call
  // Button1Click.
  Button1->setVisible(false);
  makeRoomForParameters();
  labelTheForm();
  // A file dropped anywhere on the window opens it, the text fields included.
  for (QWidget* field : std::initializer_list<QWidget*>{Memo1, Edit_Dir, FSpEd_LPF1, FSpEd_LPF2, SpEd_Prah}) {
    field->setAcceptDrops(false);
    // A spin box holds a text field of its own that would take the drop, so the child widgets
    // refuse it as well. A refused drop goes up to the window.
    for (QWidget* part : field->findChildren<QWidget*>()) part->setAcceptDrops(false);
  }
  // The log takes the height left below the buttons, at least its own; a lower screen
  // scrolls the panel.
  Panel1->setMinimumHeight(Memo1->geometry().bottom() + 1 + 8);
  // The minimum set above comes to 704 pixels: the log's bottom() is 488 + 208 - 1 = 695, then 1
  // and the margin of 8. The filter lets eventFilter stretch the log whenever the panel grows
  // beyond that.
  Panel1->installEventFilter(this);
  panelScroll->setWidget(Panel1);
  // Room for the vertical scroll bar is reserved at all times, so its appearance does not cut into
  // the panel, which could not be scrolled sideways.
  panelScroll->setFixedWidth(Panel1->width() + panelScroll->verticalScrollBar()->sizeHint().width());

  ScrollBox1 = new QScrollArea(client);
  ScrollBox1->setObjectName("ScrollBox1");
  layout->addWidget(ScrollBox1, 1);
  // The area grows with the picture; Label1 lies on it over the picture's top-left corner
  // and so scrolls with it.
  auto* pictureArea = new QWidget;
  ScrollBox1->setWidget(pictureArea);
  // Lets the area fill the whole view when the picture is smaller than it.
  ScrollBox1->setWidgetResizable(true);
  Image1 = placed(new QLabel(pictureArea), "Image1", 0, 0, 90, 90);
  Label1 = placed(new QLabel(pictureArea), "Label1", 7, 7, 50, 23);
  Label1->setFont(calibri(19));
  // Lime on a dark backdrop, readable over a green or cyan picture too.
  QPalette lime = Label1->palette();
  lime.setColor(QPalette::WindowText, QColor(0, 255, 0));
  // An alpha of 170 out of 255 lets about a third of the picture through the backdrop.
  lime.setColor(QPalette::Window, QColor(0, 0, 0, 170));
  Label1->setPalette(lime);
  // Without this the label would not paint its Window colour, and the backdrop would be missing.
  Label1->setAutoFillBackground(true);
  Label1->setMargin(2);
  Label1->raise();

  buildStatusBar();
  resultsWindow = new ResultsWindow(this, separators_.decimal);
  addDockWidget(Qt::RightDockWidgetArea, resultsWindow);
  fibresWindow = new FibresWindow(this, separators_.decimal);
  addDockWidget(Qt::RightDockWidgetArea, fibresWindow);
  // Stays hidden at the start; its entry in the view menu can show it.
  fibresWindow->hide();
  createMenus();
  updateResultActions();
  focusFrame_ = new FocusFrame(this);
  enterKeys_ = new EnterPressesButtons(this);
  // Reaches only buttons that exist by now, so it comes after the panel, the status bar and both
  // dock windows.
  enterKeys_->install(this);
  // The result can be ignored: no entry is current after the first fill, so the file name is empty
  // as before and there is no change to handle.
  FileListBox1->setDirectory(initialFolder());
}

void TMerovac::buildStatusBar() {
  // The batch run shows its progress there, over the status line. A long line is cut to the
  // window's width; its tooltip holds the whole of it.
  status_ = new QLabel(statusBar());
  status_->setObjectName("verdict");
  // Ignored keeps the width of a long text out of the layout, which would otherwise widen the
  // window to fit it.
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusBar()->addWidget(status_, 1);
  auto* zoomLevel = new QLabel(statusBar());
  zoomLevel->setObjectName("zoomLevel");
  zoomLevel->setToolTip("Zvětšení obrázku: kolečko myši, Ctrl + a Ctrl −, Ctrl 0 celý obrázek; tažením posun");
  // Permanent widgets sit at the right end and are not covered by the status bar's temporary
  // messages.
  statusBar()->addPermanentWidget(zoomLevel);
  zoom_ = new PictureZoom(ScrollBox1, Image1, zoomLevel);
  stopButton = new QPushButton("Přerušit", statusBar());
  stopButton->setObjectName("stopButton");
  stopButton->setToolTip("Ukončí dávku po právě měřeném obrázku (Esc)");
  statusBar()->addPermanentWidget(stopButton);
  stopButton->hide();
}

// The parameter boxes are as wide as their widest value needs in the toolkit's font; where
// that is more than the form's 61 pixels, the step buttons, the selector and the panel's
// right edge move right by the difference, so that the rows stay as they are.
void TMerovac::makeRoomForParameters() {
  // If the widest box needs 70 pixels, extra is 9: Btn_LPFilter moves from 71 to 80, the file list
  // widens from 248 to 257 and the panel from 264 to 273.
  constexpr int formWidth = 61;
  const std::initializer_list<QAbstractSpinBox*> boxes{FSpEd_LPF1, FSpEd_LPF2, SpEd_Prah};
  int width = formWidth;
  for (const QAbstractSpinBox* box : boxes) width = std::max(width, box->width());
  // Runs even when nothing has to move, so that all three boxes share one width.
  for (QAbstractSpinBox* box : boxes) box->resize(width, box->height());
  const int extra = width - formWidth;
  if (extra <= 0) return;
  using Widgets = std::initializer_list<QWidget*>;
  // Btn_ViewKonv is left where it is, as it starts at the left margin with no parameter box before
  // it.
  for (QWidget* moved : Widgets{Btn_LPFilter, Btn_Grad, Btn_LPfilter2, Btn_Prahovani, Btn_Analyze,
                                RadioGroup1, Btn_Davka})
    moved->move(moved->x() + extra, moved->y());
  for (QWidget* widened : Widgets{Btn_DirSelect, Edit_Dir, FileListBox1, Memo1})
    widened->resize(widened->width() + extra, widened->height());
  // setFixedWidth sets the minimum too, so minimumWidth() gives back the fixed width set in
  // buildForm. The scroll area takes its own width from the panel afterwards.
  Panel1->setFixedWidth(Panel1->minimumWidth() + extra);
}

// Tooltips where the form has no caption: the number boxes with their ranges, the stage
// selector's entries, the kernel button.
void TMerovac::labelTheForm() {
  // The tooltips use the window's decimal separator: with a comma the lower limit reads "0,01".
  const QString d = QString::fromStdString(separators_.decimal);
  FSpEd_LPF1->setToolTip("Parametr low-pass filtru 1 (0" + d + "01 až 999)");
  FSpEd_LPF2->setToolTip("Parametr low-pass filtru 2 (0" + d + "01 až 999)");
  SpEd_Prah->setToolTip("Práh pro prahování a identifikaci (0 až 255)");
  // The position in this list is taken as the stage number, so the buttons must be created in
  // stage order within the group.
  const QList<QRadioButton*> entries = RadioGroup1->findChildren<QRadioButton*>();
  for (int stage = 0; stage < int(entries.size()); ++stage)
    entries[stage]->setToolTip(QString::fromUtf8(stageCaption(stage)));
  Btn_ViewKonv->setToolTip("Konvoluční jádra obou low-pass filtrů a jejich parametry");
}

// The menu bar: the saving commands, the results window and "O programu". The panel keeps
// its controls and their order; the menus add ways to the same commands.
void TMerovac::createMenus() {
  QMenu* file = menuBar()->addMenu("&Soubor");
  // Adds an entry whose command runs inside handle, as the buttons' commands do. The member
  // pointer is captured by value, because the connection outlives this call.
  const auto add = [this](QMenu* menu, const char* text, void (TMerovac::*action)()) {
    QAction* item = menu->addAction(QString::fromUtf8(text));
    connect(item, &QAction::triggered, this, [this, action] { handle([this, action] { (this->*action)(); }); });
    return item;
  };
  add(file, "Vybrat složku…", &TMerovac::Btn_DirSelectClick);
  file->addSeparator();
  resultActions = {add(file, "Uložit výsledky (CSV)…", &TMerovac::saveBatchCsv),
                   add(file, "Uložit výsledky (Excel)…", &TMerovac::saveBatchXlsx),
                   add(file, "Uložit zprávu (HTML)…", &TMerovac::saveBatchReport),
                   add(file, "Otevřít zprávu v prohlížeči", &TMerovac::openBatchReport)};
  add(file, "Uložit obrázek…", &TMerovac::Button1Click)->setObjectName("savePictureAction");
  file->addSeparator();
  // Closing is connected directly, without handle.
  connect(file->addAction("Konec"), &QAction::triggered, this, &QWidget::close);

  QMenu* view = menuBar()->addMenu("&Zobrazit");
  // The dock window's own action is reused, so its tick follows the window's visibility, also when
  // the user closes it by its title bar. Only the text and the object name are set here.
  QAction* results = resultsWindow->toggleViewAction();
  results->setText("Výsledky");
  results->setObjectName("showResults");
  view->addAction(results);
  QAction* fibres = fibresWindow->toggleViewAction();
  fibres->setText("Vlákna");
  fibres->setObjectName("showFibres");
  view->addAction(fibres);
  view->addSeparator();
  allFibresAction = add(view, "Všechna vlákna", &TMerovac::measureAllFibres);
  allFibresAction->setObjectName("allFibresAction");
  allFibresAction->setToolTip("Změří všechna vlákna zobrazeného snímku a vykreslí jejich úseky: zeleně ok, "
                              "oranžově podezřelé");

  QMenu* help = menuBar()->addMenu("&Nápověda");
  aboutAction = add(help, "O programu…", &TMerovac::showAbout);
}

// Needs the widgets made by buildForm. Commands go through handle, while stopping the batch,
// zooming and the threshold's change are connected directly.
void TMerovac::wireEvents() {
  onClick(Btn_DirSelect, &TMerovac::Btn_DirSelectClick, Cursor::Normal);
  // A click runs the change handling even when the current entry stays the same, since the
  // selection may have changed. A key release, below, runs it only for a new current file name.
  connect(FileListBox1, &FileListBox::mouseClicked, this, [this] {
    handle([this] {
      if (FileListBox1->reevaluate()) FileListBox1Change();
      FileListBox1Click();
    });
  });
  connect(FileListBox1, &FileListBox::keyReleased, this, [this] {
    handle([this] {
      if (FileListBox1->reevaluate()) FileListBox1Change();
    });
  });
  onClick(Btn_LPFilter, &TMerovac::Btn_LPFilterClick, Cursor::Busy);
  onClick(Btn_Grad, &TMerovac::Btn_GradClick, Cursor::Busy);
  onClick(Btn_LPfilter2, &TMerovac::Btn_LPfilter2Click, Cursor::Busy);
  onClick(Btn_Prahovani, &TMerovac::Btn_PrahovaniClick, Cursor::Busy);
  onClick(Btn_Analyze, &TMerovac::Btn_AnalyzeClick, Cursor::Busy);
  onClick(Btn_Davka, &TMerovac::Btn_DavkaClick, Cursor::Responsive);
  connect(RadioGroup1, &RadioGroup::itemClicked, this, [this] { handle([this] { RadioGroup1Click(); }); });
  onClick(Btn_ViewKonv, &TMerovac::Btn_ViewKonvClick, Cursor::Normal);
  onClick(Button1, &TMerovac::Button1Click, Cursor::Normal);
  connect(SpEd_Prah, &QSpinBox::valueChanged, this, &TMerovac::SpEd_PrahChange);
  connect(stopButton, &QPushButton::clicked, this, &TMerovac::stopBatch);
  onClick(resultsWindow->saveCsv, &TMerovac::saveBatchCsv, Cursor::Normal);
  onClick(resultsWindow->saveXlsx, &TMerovac::saveBatchXlsx, Cursor::Normal);
  onClick(resultsWindow->saveReport, &TMerovac::saveBatchReport, Cursor::Normal);
  onClick(resultsWindow->openReport, &TMerovac::openBatchReport, Cursor::Normal);
  onClick(resultsWindow->savePicture, &TMerovac::Button1Click, Cursor::Normal);
  connect(fibresWindow, &FibresWindow::segmentChosen, this,
          [this](int id) { handle([this, id] { showSegment(id); }); });
  connect(resultsWindow, &ResultsWindow::reportChosen, this,
          [this](int row) { handle([this, row] { showResult(row); }); });
  connect(new QShortcut(Qt::Key_Escape, this), &QShortcut::activated, this, &TMerovac::stopBatch);
  // Makes one shortcut for each key sequence, all leading to the same zoom action.
  const auto shortcut = [this](std::initializer_list<QKeySequence> keys, void (PictureZoom::*action)()) {
    for (const QKeySequence& key : keys)
      connect(new QShortcut(key, this), &QShortcut::activated, zoom_, action);
  };
  // Ctrl with the equals key serves layouts where plus needs Shift. The keypad's plus carries a
  // modifier of its own and is therefore listed separately, as are its minus and zero below.
  shortcut({Qt::CTRL | Qt::Key_Plus, Qt::CTRL | Qt::Key_Equal,
            QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)},
           &PictureZoom::zoomIn);
  shortcut({Qt::CTRL | Qt::Key_Minus, QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)},
           &PictureZoom::zoomOut);
  shortcut({Qt::CTRL | Qt::Key_0, QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_0)}, &PictureZoom::fit);
  connect(new QShortcut(Qt::Key_F5, this), &QShortcut::activated, this,
          [this] { handle([this] { rereadFolder(); }); });
  Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Memo1, &QPlainTextEdit::customContextMenuRequested, this, [this](const QPoint& at) {
    // The returned menu is owned here and deleted once exec has returned, that is, after the user
    // has chosen an entry or closed it.
    const std::unique_ptr<QMenu> menu(logContextMenu());
    // A scroll area such as the log reports the position in its viewport's coordinates, so the
    // viewport, not Memo1 itself, converts it to the screen's.
    menu->exec(Memo1->viewport()->mapToGlobal(at));
  });
}

// Ties a button to a member function that runs inside handle with the given cursor. Handler and
// cursor are captured by value, as the click comes long after this call.
void TMerovac::onClick(QPushButton* button, void (TMerovac::*handler)(), Cursor cursor) {
  connect(button, &QPushButton::clicked, this,
          [this, handler, cursor] { handle([this, handler] { (this->*handler)(); }, cursor); });
}

// Keeps the log's lower edge 8 pixels above the panel's: at a panel height of 800 and the log's
// top at 488 it gets 304 pixels, and at the minimum of 704 its original 208. The event is still
// passed on, so the panel handles its resize as usual.
bool TMerovac::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Panel1 && event->type() == QEvent::Resize)
    Memo1->resize(Memo1->width(), Panel1->height() - Memo1->y() - 8);
  return QMainWindow::eventFilter(watched, event);
}
