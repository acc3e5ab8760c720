#include "control_shared_look.h"

#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOption>

namespace {

// A style for the visible parts of one look: every question about a part
// goes to the style of the hidden widget that carries the sheet, asked for
// that hidden widget, so the parse, the rules drawn from it and the cached
// drawing rules are kept once per look. The option (geometry, value,
// orientation, pressed state, palette) stays the visible part's own.
// Polishing is the application style's, as under a sheet without rules
// for the part itself.
class CShared_Look_Style : public QStyle {
 public:
  explicit CShared_Look_Style(QWidget* holder)
      : m_holder(holder), m_holder_edit(holder->findChild<QLineEdit*>()) {}

  void polish(QWidget* w) override { QApplication::style()->polish(w); }
  void unpolish(QWidget* w) override { QApplication::style()->unpolish(w); }
  void polish(QApplication* app) override { QApplication::style()->polish(app); }
  void unpolish(QApplication* app) override { QApplication::style()->unpolish(app); }
  void polish(QPalette& palette) override { QApplication::style()->polish(palette); }

  QRect itemTextRect(const QFontMetrics& fm, const QRect& r, int flags, bool enabled,
                     const QString& text) const override {
    return sheet()->itemTextRect(fm, r, flags, enabled, text);
  }
  QRect itemPixmapRect(const QRect& r, int flags, const QPixmap& pixmap) const override {
    return sheet()->itemPixmapRect(r, flags, pixmap);
  }
  void drawItemText(QPainter* p, const QRect& r, int flags, const QPalette& pal, bool enabled,
                    const QString& text, QPalette::ColorRole role) const override {
    sheet()->drawItemText(p, r, flags, pal, enabled, text, role);
  }
  void drawItemPixmap(QPainter* p, const QRect& r, int alignment,
                      const QPixmap& pixmap) const override {
    sheet()->drawItemPixmap(p, r, alignment, pixmap);
  }
  QPalette standardPalette() const override { return sheet()->standardPalette(); }

  void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                     const QWidget* w) const override {
    sheet()->drawPrimitive(pe, opt, p, holder(w));
  }
  void drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p,
                   const QWidget* w) const override {
    sheet()->drawControl(ce, opt, p, holder(w));
  }
  QRect subElementRect(SubElement se, const QStyleOption* opt, const QWidget* w) const override {
    return sheet()->subElementRect(se, opt, holder(w));
  }
  void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                          const QWidget* w) const override {
    sheet()->drawComplexControl(cc, opt, p, holder(w));
  }
  SubControl hitTestComplexControl(ComplexControl cc, const QStyleOptionComplex* opt,
                                   const QPoint& pt, const QWidget* w) const override {
    return sheet()->hitTestComplexControl(cc, opt, pt, holder(w));
  }
  QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                       const QWidget* w) const override {
    return sheet()->subControlRect(cc, opt, sc, holder(w));
  }
  int pixelMetric(PixelMetric metric, const QStyleOption* opt, const QWidget* w) const override {
    return sheet()->pixelMetric(metric, opt, holder(w));
  }
  QSize sizeFromContents(ContentsType ct, const QStyleOption* opt, const QSize& size,
                         const QWidget* w) const override {
    return sheet()->sizeFromContents(ct, opt, size, holder(w));
  }
  int styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* w,
                QStyleHintReturn* ret) const override {
    return sheet()->styleHint(hint, opt, holder(w), ret);
  }
  QPixmap standardPixmap(StandardPixmap sp, const QStyleOption* opt,
                         const QWidget* w) const override {
    return sheet()->standardPixmap(sp, opt, holder(w));
  }
  QIcon standardIcon(StandardPixmap sp, const QStyleOption* opt, const QWidget* w) const override {
    return sheet()->standardIcon(sp, opt, holder(w));
  }
  QPixmap generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap,
                              const QStyleOption* opt) const override {
    return sheet()->generatedIconPixmap(mode, pixmap, opt);
  }
  int layoutSpacing(QSizePolicy::ControlType c1, QSizePolicy::ControlType c2,
                    Qt::Orientation orientation, const QStyleOption* opt,
                    const QWidget* w) const override {
    return sheet()->layoutSpacing(c1, c2, orientation, opt, holder(w));
  }

 private:
  QStyle* sheet() const { return m_holder->style(); }
  // Requests made for a widget are made for the holder instead; those for
  // a line edit inside a part for the holder's own line edit.
  const QWidget* holder(const QWidget* w) const {
    if (!w) return nullptr;
    if (m_holder_edit && qobject_cast<const QLineEdit*>(w)) return m_holder_edit;
    return m_holder;
  }

  QWidget* m_holder;
  QLineEdit* m_holder_edit;
};

}  // namespace

class CShared_Look {
 public:
  CShared_Look(const QString& key, const QString& sheet, QWidget* holder,
               const QString& context_sheet)
      : m_key(key), m_context(Context(context_sheet, holder)), m_holder(holder), m_style(holder) {
    m_holder->setAttribute(Qt::WA_DontShowOnScreen);
    m_holder->setStyleSheet(sheet);
    m_holder->ensurePolished();
    for (QWidget* child : m_holder->findChildren<QWidget*>()) child->ensurePolished();
  }
  ~CShared_Look() {
    // The holder goes first, its context (when there is one) after it.
    delete m_holder;
  }
  const QString m_key;
  const std::unique_ptr<QWidget> m_context;
  QWidget* const m_holder;
  CShared_Look_Style m_style;

 private:
  // The hidden widget carrying the context sheet, with the holder in it;
  // null without a context sheet.
  static QWidget* Context(const QString& sheet, QWidget* holder) {
    if (sheet.isEmpty()) return nullptr;
    auto* context = new QWidget;
    context->setAttribute(Qt::WA_DontShowOnScreen);
    context->setStyleSheet(sheet);
    holder->setParent(context);
    return context;
  }
};

namespace {

QHash<QString, std::weak_ptr<CShared_Look>>& Looks() {
  static QHash<QString, std::weak_ptr<CShared_Look>> looks;
  return looks;
}

}  // namespace

std::shared_ptr<CShared_Look> SharedLook(const char* kind, const QString& sheet,
                                         QWidget* (*make_holder)(), const QString& context_sheet) {
  auto& looks = Looks();
  QString key = QLatin1String(kind) + QLatin1Char('\n') + sheet;
  if (!context_sheet.isEmpty()) key += QLatin1Char('\n') + context_sheet;
  if (std::shared_ptr<CShared_Look> look = looks.value(key).lock()) return look;
  // The last part of a look takes it down with it.
  std::shared_ptr<CShared_Look> look(new CShared_Look(key, sheet, make_holder(), context_sheet),
                                     [](CShared_Look* gone) {
                                       Looks().remove(gone->m_key);
                                       delete gone;
                                     });
  looks.insert(key, look);
  return look;
}

QStyle* SharedLookStyle(const CShared_Look& look) {
  return const_cast<CShared_Look_Style*>(&look.m_style);
}

const QWidget* SharedLookHolder(const CShared_Look& look) { return look.m_holder; }

int SharedLookCount() { return Looks().size(); }

bool AncestorCarriesSheet(const QWidget* widget) {
  if (!qApp->styleSheet().isEmpty()) return true;
  for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
    if (!w->styleSheet().isEmpty()) return true;
  }
  return false;
}
