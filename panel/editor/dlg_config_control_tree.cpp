// Page editor: the two property trees of the tab "Format" and how a row
// lays out its name and its value widget for the tree's width.
#include <QAbstractSpinBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "dlg_config_control.h"

namespace {

// The width a value row needs for what it shows. A number field asks for
// room for the widest number of its range (some 200 pixels for +-1e12),
// a list for its longest entry (which its drop-down shows whole); here
// each gets room for the number or entry it holds, and a longer one typed
// in scrolls within the field. A list that elides its entry needs none.
int ShownWidth(QWidget* w) {
  if (dynamic_cast<CDlg_Config_Control_Eliding_Combo*>(w)) return 0;
  if (auto* box = qobject_cast<QComboBox*>(w)) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.frame = box->hasFrame();
    const QSize text(box->fontMetrics().horizontalAdvance(box->currentText() + QLatin1Char(' ')),
                     box->minimumSizeHint().height());
    return std::min(box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, box).width(),
                    box->minimumSizeHint().width());
  }
  auto* spin = qobject_cast<QAbstractSpinBox*>(w);
  if (!spin) return w->minimumSizeHint().width();
  QStyleOptionSpinBox option;
  option.initFrom(spin);
  option.frame = spin->hasFrame();
  option.buttonSymbols = spin->buttonSymbols();
  const QSize text(spin->fontMetrics().horizontalAdvance(spin->text() + QLatin1Char(' ')) + 2,
                   spin->minimumSizeHint().height());
  return std::min(spin->style()->sizeFromContents(QStyle::CT_SpinBox, &option, text, spin).width(),
                  spin->minimumSizeHint().width());
}

}  // namespace

CDlg_Config_Control_Eliding_Combo::CDlg_Config_Control_Eliding_Combo(QWidget* parent)
    : QComboBox(parent) {
  connect(this, &QComboBox::currentTextChanged, this, &QWidget::setToolTip);
}

void CDlg_Config_Control_Eliding_Combo::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

namespace {

// Paints and measures a stacked row's name: wrapped at its blanks, at the
// top of the row, with the value widget's height below it.
class RowDelegate : public QStyledItemDelegate {
 public:
  explicit RowDelegate(CDlg_Config_Control_Tree* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (!m_tree->stacked() || index.column() != 0) {
      return QStyledItemDelegate::sizeHint(option, index);
    }
    QStyleOptionViewItem wrapped = option;
    // The style wraps the text within the width of the given place.
    wrapped.rect = QRect(0, 0, m_tree->stacked_cell_width(index), 1);
    QSize size = QStyledItemDelegate::sizeHint(wrapped, index);
    size.rheight() += m_tree->value_height(index);
    return size;
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (m_tree->stacked() && index.column() == 0) {
      option->features |= QStyleOptionViewItem::WrapText;
      option->displayAlignment = Qt::AlignLeft | Qt::AlignTop;
    }
  }

 private:
  CDlg_Config_Control_Tree* m_tree;
};

}  // namespace

CDlg_Config_Control_Tree::CDlg_Config_Control_Tree(QWidget* parent) : QTreeWidget(parent) {
  setItemDelegate(new RowDelegate(this));
  // Rows differ in height once stacked; scrolled by item, the view would
  // reckon how many fit from the last rows and leave a taller row half out
  // of sight when it is scrolled to.
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void CDlg_Config_Control_Tree::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
  QTreeWidget::drawRow(painter, option, index);
  painter->setPen(Qt::SolidLine);
}

bool CDlg_Config_Control_Tree::viewportEvent(QEvent* event) {
  // The view also narrows when its scroll bar appears.
  if (event->type() == QEvent::Resize) fit_label_column();
  return QTreeWidget::viewportEvent(event);
}

int CDlg_Config_Control_Tree::indent_of(const QModelIndex& index) const {
  int depth = rootIsDecorated() ? 1 : 0;
  for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) ++depth;
  return depth * indentation();
}

int CDlg_Config_Control_Tree::stacked_cell_width(const QModelIndex& index) const {
  return viewport()->width() - indent_of(index);
}

int CDlg_Config_Control_Tree::value_height(const QModelIndex& index) const {
  QWidget* w = itemWidget(itemFromIndex(index), 1);
  if (!w) return 0;
  return std::clamp(w->sizeHint().height(), w->minimumHeight(), w->maximumHeight());
}

int CDlg_Config_Control_Tree::one_line_width(const QModelIndex& index) const {
  QStyleOptionViewItem option = viewOptions();
  // Without a place to wrap in, the style lays the name out on one line.
  option.rect = QRect();
  return static_cast<QStyledItemDelegate*>(itemDelegate())
      ->QStyledItemDelegate::sizeHint(option, index)
      .width();
}

int CDlg_Config_Control_Tree::longest_name(bool headings) const {
  int widest = 0;
  for (QTreeWidgetItemIterator it(const_cast<CDlg_Config_Control_Tree*>(this)); *it; ++it) {
    if (headings == (itemWidget(*it, 1) != nullptr)) continue;
    const QModelIndex index = indexFromItem(*it, 0);
    widest = std::max(widest, indent_of(index) + one_line_width(index));
  }
  return widest;
}

void CDlg_Config_Control_Tree::fit_label_column() {
  const int room = viewport()->width();
  // Decided for the view as wide as it is with its scroll bar, so that the
  // bar's coming and going switches nothing back and forth.
  const int steady = maximumViewportSize().width() -
                     style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  // The widest value a row shows; a row wider than the whole tree (the
  // address pair, a list of long entries) keeps the value column's width.
  int values = 0;
  for (QTreeWidgetItemIterator it(this); *it; ++it) {
    if (QWidget* w = itemWidget(*it, 1)) {
      const int need = ShownWidth(w);
      if (need < steady) values = std::max(values, need);
    }
  }
  const int names = longest_name(false);
  const bool stacked = names + values > steady || longest_name(true) > steady;
  const bool switched = stacked != m_stacked;
  if (switched) {
    m_stacked = stacked;
    // Stacked, a row shows name and value one below the other: no columns
    // to head.
    setHeaderHidden(stacked);
    setColumnHidden(1, stacked);
  }
  setColumnWidth(0, stacked ? room : std::max(names, std::min(kLabelWidth, room - values)));
  // A stacked row's height follows the width its name wraps in.
  if (switched || stacked) scheduleDelayedItemsLayout();
}

void CDlg_Config_Control_Tree::fit_minimum_width() {
  int widest = 0;
  for (QTreeWidgetItemIterator it(this); *it; ++it) {
    const QModelIndex index = indexFromItem(*it, 0);
    const QString name = (*it)->text(0);
    const QVariant font = (*it)->data(0, Qt::FontRole);
    const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : this->font());
    int word = 0;
    for (const QString& w : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      word = std::max(word, metrics.horizontalAdvance(w));
    }
    widest = std::max(
        widest, indent_of(index) + one_line_width(index) - metrics.horizontalAdvance(name) + word);
  }
  setMinimumWidth(widest + 2 * frameWidth() +
                  style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
}

void CDlg_Config_Control_Tree::updateEditorGeometries() {
  QTreeWidget::updateEditorGeometries();
  if (!m_stacked) return;
  // The value column is hidden: each value stands below its name, from the
  // name's left edge to the view's right edge.
  for (QTreeWidgetItemIterator it(this); *it; ++it) {
    QWidget* w = itemWidget(*it, 1);
    if (!w) continue;
    const QModelIndex index = indexFromItem(*it, 0);
    const QRect row = visualRect(index);
    if (!row.isValid()) {
      w->hide();
      continue;
    }
    const int height = value_height(index);
    w->setGeometry(row.left(), row.bottom() + 1 - height, viewport()->width() - row.left(), height);
    w->show();
  }
}
