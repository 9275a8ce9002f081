#include "app/qt/report_list_model.h"

#include <QMetaObject>

#include <array>
#include <string_view>

#include "app/qt/qt_text.h"
#include "app/window_texts.h"
#include "base/codepage.h"

namespace idwatch {
namespace {

const QString& HeaderCaption(int column) {
  static_assert(window_text::kColumnHeaders.size() == ReportList::kColumnCount);
  static const auto captions = [] {
    std::array<QString, ReportList::kColumnCount> shown;
    for (int at = 0; at < ReportList::kColumnCount; ++at) {
      shown[at] = ToQString(TextFromUtf8(window_text::kColumnHeaders[at]));
    }
    return shown;
  }();
  return captions[column];
}

// The text cut to at most ReportListModel::kShownBytes bytes, never inside a
// character.
std::string_view ShownPart(std::string_view bytes) {
  if (bytes.size() <= ReportListModel::kShownBytes) return bytes;
  std::size_t end = 0;
  while (true) {
    const std::size_t step = CharacterLengthAt(bytes, end);
    if (end + step > ReportListModel::kShownBytes) break;
    end += step;
  }
  return bytes.substr(0, end);
}

constexpr Qt::Alignment kCellAlignment = Qt::AlignLeft | Qt::AlignVCenter;

}  // namespace

ReportListModel::ReportListModel(ReportList& list, QObject* parent) : QAbstractTableModel(parent), list_(list) {
  list_.SetChangeListener(
      [this] { return QMetaObject::invokeMethod(this, [this] { ShowChanges(); }, Qt::QueuedConnection); });
  // No view shows the model yet: the rows the list holds now are there from
  // the start. A notice queued meanwhile finds nothing left to take.
  announcedRows_ = list_.TakeChanges().rowCount;
}

ReportListModel::~ReportListModel() { list_.SetChangeListener({}); }

int ReportListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : announcedRows_;
}

int ReportListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ReportList::kColumnCount;
}

Text ReportListModel::ShownCell(int row, int column) const {
  // Rows not announced yet were inserted at the top (the collection cycle
  // inserts nowhere else), so the rows the view knows are the list's bottom
  // ones.
  return list_.CellTextOfBottomRows(announcedRows_, row, column);
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= announcedRows_) return {};
  switch (role) {
    case Qt::DisplayRole: {
      const Text cell = ShownCell(index.row(), index.column());
      return ToQString(Text(ShownPart(cell.Bytes())));
    }
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(kCellAlignment);
    default:
      return {};
  }
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= ReportList::kColumnCount) return {};
  switch (role) {
    case Qt::DisplayRole:
      return HeaderCaption(section);
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(kCellAlignment);
    default:
      return {};
  }
}

Qt::ItemFlags ReportListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void ReportListModel::ShowChanges() {
  const ReportList::Changes taken = list_.TakeChanges();
  bool startOver = taken.startOver;
  for (const ReportList::Change& change : taken.changes) {
    if (change.kind == ReportList::Change::Kind::RowInserted) {
      if (change.row < 0 || change.row > announcedRows_) {
        startOver = true;
        break;
      }
      beginInsertRows({}, change.row, change.row);
      ++announcedRows_;
      endInsertRows();
    } else if (change.row >= 0 && change.row < announcedRows_) {
      const QModelIndex cell = index(change.row, change.column);
      emit dataChanged(cell, cell, {Qt::DisplayRole});
    }
  }
  // Changes the list no longer knows (too many piled up) or that do not add
  // up to its row count: the view starts over from the list as it is.
  if (startOver || announcedRows_ != taken.rowCount) {
    beginResetModel();
    announcedRows_ = taken.rowCount;
    endResetModel();
  }
}

}  // namespace idwatch
