/*
 * Keeps one row per file of a batch run and turns the run's progress calls into table data for Qt
 * views. Each setter changes a row and then calls `Changed`, which queues the row once in `FDirty`
 * and starts a single-shot 16 ms timer; when that fires, `Flush` sorts the queue and emits one
 * `dataChanged` per block of adjacent rows. While any row is running, a one-second clock timer
 * marks the running rows again so that their elapsed time refreshes. `Reset` has to come first for
 * a run, because it sizes the rows and the dirty flags that every setter indexes. The captions
 * come from the `TRunStatusTexts` given to `SetTexts`.
 */
#include "frontend/RunStatusModel.h"

#include <QApplication>
#include <QStringList>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "platform/FileSystem.h"

namespace ratemill {
namespace {

// About one frame of a 60 Hz screen, as the panes show their lines.
constexpr int kFlushIntervalMs = 16;
// The running rows' time column counts whole seconds, so it only has to be redrawn once a second.
constexpr int kClockIntervalMs = 1000;

// A path's bytes as text the table can show. What cannot be decoded shows as
// a replacement character; the row keeps the bytes themselves.
// Chunk names as the table lists them; a chunk's id may hold a blank.
std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  // The separator goes only between names. For example, {"LIST", "bext"} gives "LIST, bext", and
  // an empty list gives an empty string.
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

QString Rendering(const std::string& bytes) {
  // Every cell that shows a path, a chunk name or a note goes through here, so all of them are
  // decoded with the local 8-bit codec.
  return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

TRunStatusModel::TRunStatusModel(QObject* parent) : QAbstractTableModel(parent) {
  FFlushTimer = new QTimer(this);
  // Single-shot, so a burst of changes within one frame leads to one flush. The first change sets
  // the deadline, and later changes ride along.
  FFlushTimer->setSingleShot(true);
  FFlushTimer->setInterval(kFlushIntervalMs);
  connect(FFlushTimer, &QTimer::timeout, this, &TRunStatusModel::Flush);
  FClockTimer = new QTimer(this);
  FClockTimer->setInterval(kClockIntervalMs);
  // Unlike the flush timer, this one repeats. `SetRunning` starts it and `SetEnded` stops it once
  // no row runs.
  connect(FClockTimer, &QTimer::timeout, this, &TRunStatusModel::TickRunning);
}

void TRunStatusModel::Reset(const std::vector<std::string>& paths) {
  beginResetModel();
  // Row changes are not announced here: the reset itself tells the views that every row is new.
  FRows.assign(paths.size(), TRow{});
  for (std::size_t i = 0; i < paths.size(); ++i) FRows[i].Path = paths[i];
  FDirty.clear();
  FIsDirty.assign(paths.size(), false);
  FRunning.clear();
  endResetModel();
  // Any pending flush or clock tick refers to the rows just dropped, and `FRunning` is now empty,
  // so both timers are stopped.
  FFlushTimer->stop();
  FClockTimer->stop();
}

void TRunStatusModel::Clear() { Reset({}); }

void TRunStatusModel::SetRunning(std::size_t row, Clock::time_point now) {
  TRow& r = FRows.at(row);
  r.State = TFileState::Running;
  r.Started = now;
  // A row that is started again, for instance in a later pass, begins its progress from zero.
  r.Percent = 0;
  FRunning.push_back(row);
  if (!FClockTimer->isActive()) FClockTimer->start();
  Changed(row);
}

void TRunStatusModel::SetPercent(std::size_t row, int percent) {
  TRow& r = FRows.at(row);
  // The converter may report the same percentage many times; a repeat marks nothing and announces
  // nothing.
  if (r.Percent == percent) return;
  r.Percent = percent;
  Changed(row);
}

void TRunStatusModel::SetEnded(std::size_t row, TFileState state, const std::string& note, bool warning,
                               const std::optional<TWavFormat>& format, Clock::time_point now) {
  TRow& r = FRows.at(row);
  // Only a row that was running gets an elapsed time. A file that is skipped or cancelled before
  // it ran keeps no time, and its time column stays empty.
  if (r.State == TFileState::Running) {
    r.Elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - r.Started);
    FRunning.erase(std::remove(FRunning.begin(), FRunning.end(), row), FRunning.end());
    // The clock stops with the last running row, so no ticks fire between or after conversions.
    if (FRunning.empty()) FClockTimer->stop();
  }
  r.State = state;
  r.Note = note;
  r.Warning = warning;
  r.Format = format;
  // A finished file keeps 100 in `Row()`, although the progress column shows no percentage once
  // the state has moved on.
  if (state == TFileState::Done) r.Percent = 100;
  Changed(row);
}

void TRunStatusModel::SetLevelAndMetadata(std::size_t row, std::optional<double> peakDbfs, std::uint64_t clipped,
                                          std::vector<std::string> carried, std::vector<std::string> dropped,
                                          std::vector<std::string> unknown) {
  TRow& r = FRows.at(row);
  r.PeakDbfs = peakDbfs;
  r.Clipped = clipped;
  r.Carried = std::move(carried);
  r.Dropped = std::move(dropped);
  r.Unknown = std::move(unknown);
  Changed(row);
}

void TRunStatusModel::SetInfoLine(std::size_t row, std::size_t line) {
  TRow& r = FRows.at(row);
  // No `Changed` here: these line numbers are not shown in any column.
  if (!r.InfoLine) r.InfoLine = line;
}

void TRunStatusModel::SetErrorLine(std::size_t row, std::size_t line) {
  TRow& r = FRows.at(row);
  if (!r.ErrorLine) r.ErrorLine = line;
}

void TRunStatusModel::SetTexts(const TRunStatusTexts& texts) {
  FTexts = texts;
  // Every header caption may have changed, and so may each cell that shows a state, a format or a
  // metadata word. The cell update is skipped for an empty table, where `rowCount() - 1` would be
  // -1.
  emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
  if (!FRows.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
}

void TRunStatusModel::Changed(std::size_t row) {
  // The `FIsDirty` flag keeps each row in `FDirty` at most once between flushes, however many
  // setters touch it.
  if (!FIsDirty[row]) {
    FIsDirty[row] = true;
    FDirty.push_back(row);
  }
  if (!FFlushTimer->isActive()) FFlushTimer->start();
}

void TRunStatusModel::TickRunning() {
  // This marks nothing else: a running row's time is computed from `Clock::now()` in
  // `DisplayText`, so re-announcing the row is enough to move it.
  for (std::size_t row : FRunning) Changed(row);
}

// Rows that changed side by side are announced as one range: a run moves
// through its files in order, so a frame's changes are mostly a few ranges
// however many rows they touch.
void TRunStatusModel::Flush() {
  FFlushTimer->stop();
  if (FDirty.empty()) return;
  std::vector<std::size_t> dirty;
  dirty.swap(FDirty);
  // For example, a queue of 7, 3, 4, 5 and 9 sorts to 3, 4, 5, 7, 9. The loop then announces rows
  // 3–5, 7–7 and 9–9.
  std::sort(dirty.begin(), dirty.end());
  // The flags are cleared before the signals go out, so a change made by a view's response is
  // queued for the next flush.
  for (std::size_t row : dirty) FIsDirty[row] = false;
  std::size_t first = dirty.front();
  std::size_t last = first;
  auto announce = [this](std::size_t from, std::size_t to) {
    emit dataChanged(index(static_cast<int>(from), 0), index(static_cast<int>(to), kColumnCount - 1));
  };
  for (std::size_t i = 1; i < dirty.size(); ++i) {
    if (dirty[i] != last + 1) {
      announce(first, last);
      first = dirty[i];
    }
    last = dirty[i];
  }
  announce(first, last);
}

int TRunStatusModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TRunStatusModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QString TRunStatusModel::DisplayText(const TRow& row, int column) const {
  switch (column) {
    case colFile: return Rendering(platform::ExtractFileName(row.Path));
    // `States` is indexed by the numeric value of `TFileState`, so the six texts must keep that
    // enum's order.
    case colState: return QString::fromStdString(FTexts.States.at(static_cast<std::size_t>(row.State)));
    case colProgress:
      // A percentage says something only while the file runs; afterwards
      // the state says it.
      return row.State == TFileState::Running ? QString("%1%").arg(row.Percent) : QString();
    case colTime:
      if (row.State == TFileState::Running)
        return QString::fromStdString(
            ClockText(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - row.Started)));
      // A file that ended without running has no `Elapsed`, so the cell stays empty.
      return row.Elapsed ? QString::fromStdString(ClockText(*row.Elapsed)) : QString();
    case colResult:
      if (!row.Format) return QString();
      // With the default text, 44100 and 16 give "44100 Hz, 16 Bit".
      return QString::fromStdString(FTexts.Format).arg(row.Format->SampleRate).arg(row.Format->BitsPerSample);
    case colLevel: {
      if (!row.PeakDbfs) return QString();
      QString text =
          std::isinf(*row.PeakDbfs) ? QString("-inf dBFS") : QString("%1 dBFS").arg(*row.PeakDbfs, 0, 'f', 1);
      if (row.Clipped != 0)
        text += ", " + QString::fromStdString(FTexts.Clipped).arg(static_cast<qulonglong>(row.Clipped));
      return text;
    }
    case colMetadata: {
      QStringList parts;
      if (!row.Carried.empty()) parts << Rendering(JoinNames(row.Carried));
      if (!row.Dropped.empty()) parts << QString::fromStdString(FTexts.Dropped).arg(Rendering(JoinNames(row.Dropped)));
      if (!row.Unknown.empty()) parts << QString::fromStdString(FTexts.Unknown).arg(Rendering(JoinNames(row.Unknown)));
      // For example, carried {"LIST", "bext"} with dropped {"cue "} and the default texts gives
      // "LIST, bext; verworfen: cue ".
      return parts.join("; ");
    }
    case colNote: return Rendering(row.Note);
    default: return QString();
  }
}

QVariant TRunStatusModel::data(const QModelIndex& index, int role) const {
  // This checks the index against the row count and the column count before `FRows` is indexed
  // without `at`.
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumnCount) return {};
  const TRow& row = FRows[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
      QString text = DisplayText(row, index.column());
      // Assistive technology says what the mark shows.
      if (role == Qt::AccessibleTextRole && index.column() == colState && row.Warning && !row.Note.empty())
        text += ": " + Rendering(row.Note);
      return text;
    }
    case Qt::ToolTipRole:
      // The cell shows only the file name, so the tooltip gives the full path.
      if (index.column() == colFile) return Rendering(row.Path);
      if (index.column() == colNote || index.column() == colState) return Rendering(row.Note);
      return {};
    case Qt::DecorationRole:
      if (index.column() != colState) return {};
      // A file done with a warning is marked, so that it stands out among
      // the plain ones; a failed file is marked as the error it is.
      if (row.State == TFileState::Done && row.Warning)
        return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
      if (row.State == TFileState::Failed) return QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
      return {};
    case Qt::TextAlignmentRole:
      // Percentages and clock times are right-aligned, so their digits line up down the column.
      if (index.column() == colProgress || index.column() == colTime)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    default: return {};
  }
}

QVariant TRunStatusModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  // `Columns` holds eight captions, one for each section up to `kColumnCount`, so the section
  // range checked above indexes it in bounds.
  return QString::fromStdString(FTexts.Columns[static_cast<std::size_t>(section)]);
}

}  // namespace ratemill
