// The window's every fibre: "Všechna vlákna" measures every fibre of the picture shown on a
// thread of its own, lists its segments in "Vlákna" and draws them over the view.

#include <QLabel>
#include <QScrollArea>
#include <exception>
#include <utility>

#include "chain/refusal.hpp"
#include "chain/stage_state.hpp"
#include "fibres/grey_plane.hpp"
#include "main_unit/fibres_window.hpp"
#include "main_unit/main_unit.hpp"
#include "main_unit/picture_zoom.hpp"
#include "platform/error.hpp"
#include "report/fibre_overlay.hpp"

namespace {

// The file read again, as the command line reads it for --fibres all: the picture the view
// shows may be a stage of it, and the chain's picture stays as it is.
merovac::FibreSurvey surveyOfFile(const std::string& path) {
  merovac::PictureFileReader reader;
  merovac::Picture picture;
  picture.useReader(&reader);
  picture.limitDecodedSide(merovac::PlaneSize - 1);
  const merovac::PictureSize size = picture.loadFromFile(path);
  for (const merovac::Refusal refusal : merovac::pictureSizeRefusals(size.width, size.height))
    throw merovac::Error(merovac::refusalLine(refusal));
  return merovac::measureAllFibres(merovac::greenOfPicture(picture.width(), picture.height(), picture.buffer()),
                                   merovac::Polarity::Auto);
}

}  // namespace

void TMerovac::measureAllFibres() {
  if (allFibresRunning()) return;
  const std::string path = pipeline_.picture().loadedPath();
  if (pipeline_.picture().empty() || path.empty())
    throw merovac::Error("Není zobrazen žádný snímek: nejdřív vyberte soubor.");
  allFibresAction->setEnabled(false);
  fibresWindow->show();
  fibresWindow->raise();
  fibresWindow->setCaption("Měří se všechna vlákna snímku " + QString::fromStdString(path) + "…");
  fibreWorker_ = std::thread([this, path] {
    FibresOutcome outcome{path, std::nullopt, {}};
    try {
      outcome.survey = surveyOfFile(path);
    } catch (const std::exception& e) {
      outcome.error = e.what();
    }
    // Back on the window's thread; dropped if the window is gone by then.
    QMetaObject::invokeMethod(
        this, [this, outcome = std::move(outcome)]() mutable { takeAllFibres(std::move(outcome)); },
        Qt::QueuedConnection);
  });
}

void TMerovac::takeAllFibres(FibresOutcome outcome) {
  fibreWorker_.join();
  allFibresAction->setEnabled(!batchRunning());
  handle([this, &outcome] {
    if (!outcome.survey) {
      fibresWindow->setCaption("Všechna vlákna nezměřena.");
      throw merovac::Error(outcome.error);
    }
    fibresWindow->showSurvey(outcome.path, *outcome.survey);
    fibreView_ = FibreView{outcome.path, std::move(*outcome.survey), std::nullopt, std::nullopt};
    // Drawn over the view when it still shows that file.
    if (pipeline_.picture().loadedPath() == outcome.path) fibreView_->change = pipeline_.picture().changes();
  });
  emit allFibresDone();
}

void TMerovac::showSegment(int id) {
  if (!fibreView_ || batchRunning()) return;
  const merovac::Picture& picture = pipeline_.picture();
  // The same file shown again, through its stages or a result row: the segments come back over it.
  if (picture.loadedPath() != fibreView_->path || picture.empty()) {
    fibresWindow->setNote("Úseky se nevykreslí: jejich snímek " + QString::fromStdString(fibreView_->path) +
                          " není zobrazen.");
    return;
  }
  fibresWindow->setNote({});
  fibreView_->change = picture.changes();
  fibreView_->highlighted = id;  // the view shows it once the handler ends
  for (const merovac::FibreSegment& s : fibreView_->survey.segments)
    if (s.id == id) {
      const double level = zoom_->level();
      ScrollBox1->ensureVisible(int(s.centreX * level), int(s.centreY * level), 50 + int(s.lengthPx * level / 2),
                                50 + int(s.lengthPx * level / 2));
    }
}

std::optional<merovac::Picture> TMerovac::fibresOverView() const {
  const merovac::Picture& picture = pipeline_.picture();
  if (!fibreView_ || fibreView_->change != picture.changes() || picture.loadedPath() != fibreView_->path)
    return std::nullopt;
  return merovac::fibreOverlay(picture, fibreView_->survey, fibreView_->highlighted);
}
