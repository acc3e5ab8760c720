// New controls: defaults by type, placement, and the page's slot.
#include "new_control_defaults.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <optional>

#include "clock.h"
#include "eib_control_table.h"
#include "page_edit.h"
#include "visu_page_services.h"
#include "qframe_eib_control.h"
#include "qframe_eib_control_container.h"
#include "shell/base/free_place.h"
#include "shell/base/main_services.h"
#include "shell/base/shell_globals.h"

namespace {

constexpr uint32_t kGrey72 = RecordRgb(72, 72, 72);
constexpr uint32_t kGrey60 = RecordRgb(60, 60, 60);

// Only marks the literal for translation and returns it unchanged. The lookup happens in PutShown,
// whose context "NewControl" must stay the same as here or the texts are not found.
#define TR(text) QT_TRANSLATE_NOOP("NewControl", text)

void Put(char* field, size_t size, const char* text) { CopyText(field, size, text); }

// A text a new control starts with, in the panel's language (the installer
// replaces it with his own).
void PutShown(char* field, size_t size, const char* text) {
  if (text[0] == 0) return Put(field, size, text);
  // The record holds Latin-1, so a translation must fit that character set. The temporary byte
  // array lives until the end of the statement, long enough for Put to copy from it.
  Put(field, size, QCoreApplication::translate("NewControl", text).toLatin1().constData());
}

// The on text comes first although Caption, the field without a suffix, holds the off text.
void Captions(_eib_control& c, const char* on, const char* off) {
  PutShown(c.Caption_On, sizeof(c.Caption_On), on);
  PutShown(c.Caption, sizeof(c.Caption), off);
}

void BothCaptions(_eib_control& c, const char* text) { Captions(c, text, text); }

// Captions that read the same in every language.
void BothCaptionsAsIs(_eib_control& c, const char* text) {
  Put(c.Caption_On, sizeof(c.Caption_On), text);
  Put(c.Caption, sizeof(c.Caption), text);
}

void Mask(_eib_control& c, const char* text) { Put(c.Caption_Mask, sizeof(c.Caption_Mask), text); }

void BgBoth(_eib_control& c, uint32_t color) { c.Bg_Color_On = c.Bg_Color_Off = color; }

void FontBoth(_eib_control& c, uint32_t color) { c.Font_Color_On = c.Font_Color_Off = color; }

void FrameToggle(_eib_control& c, int frame, int toggle) {
  c.Frame = frame;
  c.Toggle = toggle;
}

// Sets only what differs from the common defaults, so it has to run after FillNewControlRecord has
// cleared the record and filled those in. Param_Float and Param_Str have no common meaning: an
// index belongs to the type that uses it.
void ApplyTypeDefaults(_eib_control& c, int typ, uint32_t global_bg) {
  switch (typ) {
    case CONTROL_TYP_LABEL:
      // A new label has no mask, so no value follows its caption: it reads
      // its state.
      Captions(c, TR("Ein"), TR("Aus"));
      FrameToggle(c, 1, 1);
      BgBoth(c, kGrey72);
      FontBoth(c, RecordRgb(180, 180, 180));
      break;
    case CONTROL_TYP_BUTTON:
    case CONTROL_TYP_BUTTON_DIMM:
      // The dimming button shares all other values but gets no captions; they stay empty from the
      // cleared record.
      if (typ == CONTROL_TYP_BUTTON) Captions(c, TR("Ein"), TR("Aus"));
      c.FrameWidth = 2;
      FrameToggle(c, 1, 1);
      c.StandValue = 1.0;
      c.StandValueOff = 0.0;
      break;
    case CONTROL_TYP_SPINBOX:
      c.Font_Size = 16;
      c.Frame = 0;
      c.Transparent = 0;
      break;
    case CONTROL_TYP_SLIDER:
      BothCaptions(c, TR("Wert:"));
      c.Font_Size = 12;
      c.Frame = 1;
      c.Transparent = 0;
      // Entries 0 and 2 are left out because the cleared record already holds 0 there.
      c.Param_Float[1] = 1.0;
      c.Param_Float[3] = 1.0;
      c.Param_Float[4] = 40.0;
      break;
    case CONTROL_TYP_PROGRESS:
      Mask(c, "%d %%");
      c.Frame = 1;
      c.Transparent = 0;
      break;
    case CONTROL_TYP_SLIDESHOW:
      BothCaptions(c, TR("Rechte Maustaste\n=Option"));
      c.Scale = 1;
      FrameToggle(c, 1, 1);
      break;
    case CONTROL_TYP_DIAL:
      BgBoth(c, kGrey72);
      c.Frame = 0;
      c.Transparent = 1;
      c.Toggle = 0;
      break;
    case CONTROL_TYP_LCD:
      FrameToggle(c, 1, 0);
      c.Decimals = 2;
      c.Transparent = 0;
      break;
    case CONTROL_TYP_EIBLOG:
      BothCaptionsAsIs(c, "EIB Name:");
      FrameToggle(c, 0, 0);
      c.Transparent = 1;
      break;
    case CONTROL_TYP_IE:
      FrameToggle(c, 1, 0);
      c.Transparent = 0;
      c.Param_Float[2] = 1.0;
      break;
    case CONTROL_TYP_LOG:
      BothCaptionsAsIs(c, "EIB Log");
      FrameToggle(c, 1, 0);
      break;
    case CONTROL_TYP_TIMER:
      BothCaptionsAsIs(c, "TIMER");
      FrameToggle(c, 1, 0);
      break;
    case CONTROL_TYP_NOTE:
      BothCaptionsAsIs(c, "Note");
      FrameToggle(c, 1, 0);
      break;
    case CONTROL_TYP_CALENDER:
      BothCaptions(c, TR("Kalender"));
      FrameToggle(c, 1, 0);
      break;
    case CONTROL_TYP_SCENEGROUP:
      BothCaptions(c, TR("SzeneGroup"));
      c.Vertical = 1;
      // Values and texts line up by index: 1.0 with "Wert 1", 2.0 with "Wert 2".
      c.Param_Float[0] = 1.0;
      c.Param_Float[1] = 2.0;
      PutShown(c.Param_Str[0], sizeof(c.Param_Str[0]), TR("Wert 1"));
      PutShown(c.Param_Str[1], sizeof(c.Param_Str[1]), TR("Wert 2"));
      FrameToggle(c, 0, 0);
      c.Transparent = 0;
      break;
    case CONTROL_TYP_MISCHER_FERNV:
    case CONTROL_TYP_RAUMR_FERNV:
      BothCaptions(c, typ == CONTROL_TYP_MISCHER_FERNV ? TR("Mischer") : TR("Raumregler"));
      c.Step = 0.5;
      c.Param_Float[2] = 1.0;
      FrameToggle(c, 0, 0);
      break;
    case CONTROL_TYP_TIMER_FERNV:
    case CONTROL_TYP_MUSICPLAYER:
    case CONTROL_TYP_CODESCHALTER:
      // Of these three types only the code switch starts with a caption.
      BothCaptions(c, typ == CONTROL_TYP_CODESCHALTER ? TR("Code Schalter") : "");
      FrameToggle(c, 1, 0);
      break;
    case CONTROL_TYP_MENU:
      BothCaptionsAsIs(c, "");
      FrameToggle(c, 0, 0);
      c.Transparent = 1;
      c.Vertical = 1;
      c.Param_Float[1] = 1.0;
      c.Param_Float[5] = 4.0;
      c.Param_Float[6] = 1.0;
      // The cleared record already has these zeros, so the loop spells out the starting values and
      // changes nothing unless the record arrives filled.
      for (int i : {2, 4, 7, 8, 9, 10}) c.Param_Float[i] = 0.0;
      break;
    case CONTROL_TYP_ALARM:
      Captions(c, TR("Ein"), TR("Aus"));
      // Red for on and green for off, with black text on both.
      c.Bg_Color_On = RecordRgb(255, 0, 0);
      c.Bg_Color_Off = RecordRgb(0, 255, 0);
      FontBoth(c, 0);
      c.FrameWidth = 2;
      FrameToggle(c, 1, 1);
      c.Param_Float[0] = 0.0;
      c.Param_Float[1] = 1.0;
      break;
    case CONTROL_TYP_ROLLO:
      BothCaptions(c, TR("Rollo"));
      // The off colour is this grey already from the common defaults, so both states start out
      // with the same background.
      c.Bg_Color_On = kGrey72;
      c.FrameWidth = 2;
      FrameToggle(c, 1, 1);
      break;
    case CONTROL_TYP_RGB_FERNV:
      BothCaptionsAsIs(c, "RGB");
      c.Step = 5.0;
      FrameToggle(c, 0, 0);
      break;
    case CONTROL_TYP_ERRMSG:
      BothCaptionsAsIs(c, "");
      BgBoth(c, kGrey60);
      FrameToggle(c, 1, 1);
      break;
    case CONTROL_TYP_FUELLST:
      Mask(c, "%d %%");
      c.Frame = 0;
      c.Transparent = 0;
      break;
    case CONTROL_TYP_CAM:
      BothCaptions(c, TR("http Bild"));
      Mask(c, "%d %%");
      c.Bg_Color_On = kGrey72;
      c.Bg_Color_Off = kGrey60;
      c.Frame = 0;
      c.Transparent = 0;
      c.Param_Float[0] = 5.0;
      break;
    case CONTROL_TYP_FORM:
      Mask(c, " %d");
      FontBoth(c, RecordRgb(160, 160, 164));
      FrameToggle(c, 0, 1);
      c.Transparent = 1;
      c.Param_Float[0] = 8.0;
      c.Param_Float[1] = 3.0;
      c.Param_Float[2] = 1.0;
      for (int i : {3, 4, 5}) c.Param_Float[i] = 0.0;
      break;
    case CONTROL_TYP_ANDROID:
      BothCaptions(c, TR("Seitenname"));
      // The one type that uses global_bg; the others keep fixed colours whatever the style is.
      BgBoth(c, global_bg);
      FrameToggle(c, 1, 1);
      break;
    case CONTROL_TYP_LABEL_SPLITT:
      BothCaptions(c, TR("Wert"));
      Mask(c, "%d");
      BgBoth(c, kGrey60);
      FontBoth(c, RecordRgb(170, 170, 170));
      c.Param_Float[0] = 64.0;
      c.Param_Float[1] = 34.0;
      FrameToggle(c, 0, 1);
      break;
    case CONTROL_TYP_BUTTON_CODE:
      BothCaptions(c, TR("Seitenwechsel"));
      c.FrameWidth = 2;
      FrameToggle(c, 1, 1);
      c.Param_Float[0] = 0.0;
      c.Param_Float[1] = 60.0;
      break;
    case CONTROL_TYP_BUTTON_RMO:
      Captions(c, TR("Ein"), TR("Aus"));
      c.FrameWidth = 2;
      c.TextAlign = 1;
      FrameToggle(c, 1, 1);
      break;
    // Types without a case keep the common defaults plus the name and size from the table.
    default:
      break;
  }
}

}  // namespace

// Works in layers: clear, common defaults, name and size from the type table, then the type's own
// values, each overriding the one before. The result depends only on the arguments and the table,
// which lets slot_new_control call it repeatedly just to try out names.
void FillNewControlRecord(_eib_control& record, int typ, int page, int control_count,
                          const QTime& now, uint32_t global_bg) {
  // Must come first: a record used again for another name would otherwise keep values from the
  // previous call.
  record = _eib_control();
  _eib_control& c = record;
  c.UseIt = 1;
  c.Typ = static_cast<uint8_t>(typ);
  c.TextAlign = 0;
  c.TextAlignV = 1;
  Put(c.Font_Name, sizeof(c.Font_Name), "SansSerif");
  c.Font_Size = 10;
  c.FrameWidth = 1;
  c.Factor = 1.0;
  c.Offset = 0.0;
  c.MinValue = 0.0;
  c.MaxValue = 100.0;
  c.Step = 1.0;
  c.Hidden = 0;
  c.Bg_Color_On = RecordRgb(230, 210, 55);
  c.Bg_Color_Off = kGrey72;
  c.Font_Color_On = RecordRgb(10, 10, 10);
  c.Font_Color_Off = RecordRgb(180, 180, 180);

  const ControlTypeEntry* entry = control_type_entry(typ);
  // A number without a table row ends here with the common defaults, an empty name and a width and
  // height of 0.
  if (!entry) return;
  // On page 3 with 4 controls %1 becomes 3 and %2 becomes 5. Both are passed in one arg call, so
  // inserted text is never searched for markers again.
  QString name = QString::fromLatin1(entry->name_pattern)
                     .arg(QString::number(page), QString::number(control_count + 1));
  // At 14:05:09.007 this appends "140509007".
  if (entry->flags & control_flag::TIME_IN_NAME) name += now.toString(QStringLiteral("hhmmsszzz"));
  Put(c.Name, sizeof(c.Name), name.toLatin1().constData());
  c.w = entry->width;
  c.h = entry->height;
  // Last, so that a type's own value wins: the spin box's font size 16 replaces the common 10.
  ApplyTypeDefaults(c, typ, global_bg);
}

// Steps 5 pixels right and down from the last position, wraps at the page edge and looks for a
// free place only if that spot is occupied. On an empty 800 x 600 page a 100 x 50 control after
// (10, 10) goes to (15, 15), and cascade ends there too.
QPoint PlaceNewControl(QPoint& cascade, const QSize& page, const QSize& size,
                       const std::vector<QRect>& taken) {
  // Kept because cascade is overwritten below, while the search for a free place still needs the
  // starting point.
  const QPoint anchor = cascade;
  int x = cascade.x() + 5;
  int y = cascade.y() + 5;
  cascade = QPoint(x, y);
  // Wraps the stored position even if the control itself stays: on a page 800 wide, a control of
  // width 0 at x 795 is placed there, but cascade restarts at 5.
  if (x >= page.width() - 5) cascade.setX(5);
  if (y >= page.height() - 5) cascade.setY(5);
  // Each axis wraps by itself. On a page 800 wide, a 100 wide control at x 700 would reach 800,
  // past the limit of 798, so it returns to x 5 and keeps its y.
  if (x + size.width() >= page.width() - 2) {
    x = 5;
    cascade.setX(5);
  }
  if (y + size.height() >= page.height() - 2) {
    y = 5;
    cascade.setY(5);
  }
  const QRect cascaded(x, y, size.width(), size.height());
  // Controls that merely touch do not count as covering: a QRect 10 wide at x 0 ends at pixel 9,
  // so one at x 10 is clear of it.
  const bool covers = std::any_of(taken.begin(), taken.end(),
                                  [&](const QRect& other) { return cascaded.intersects(other); });
  if (!covers) return cascaded.topLeft();
  // The next step of the cascade lies on another control: the free place
  // nearest to the control the cascade started from, on the page.
  constexpr int kMargin = 5;
  const QRect area(kMargin, kMargin, page.width() - 2 * kMargin, page.height() - 2 * kMargin);
  const std::optional<QPoint> free =
      FreePlace(area, size, taken, kMargin, cascaded.topLeft(), anchor);
  // An overlapping position is accepted here rather than none; cascade has already moved on, so
  // the next control does not land on the same spot.
  if (!free) return cascaded.topLeft();
  cascade = *free;
  return *free;
}

// Completes the record first (defaults, position, unique name, app page) and creates the control
// from it last. Without an editor, on a hidden page or when no control may be added, it returns
// before m_cascade_pos changes.
void CQFrame_Eib_Control_Container::slot_new_control(int typ) {
  CPage_Editor_Page_Services* editor = PageEditorPages();
  if (!editor || !isVisible()) return;
  if (!can_add_controls(1)) return;
  // Equals RecordRgb(30, 30, 30), a dark grey used when there are no main window services to ask.
  // The mask below drops the alpha byte that rgb() delivers, as records store 0x00RRGGBB.
  uint32_t global_bg = 1973790;
  if (CMainWindow_Services* main = MainServices())
    global_bg = main->global_bg_color().rgb() & 0xFFFFFFu;
  const struct tm local = GetClock().local_now();
  // struct tm ends at whole seconds, so the milliseconds for the name come from now_ms.
  const QTime now(local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(GetClock().now_ms() % 1000));
  _eib_control record;
  const int count = static_cast<int>(m_controls.size());
  FillNewControlRecord(record, typ, m_page_number, count, now, global_bg);
  std::vector<QRect> taken;
  for (const CQFrame_Eib_Control* other : m_controls) {
    const _eib_control& r = other->m_eib_control;
    taken.emplace_back(r.x, r.y, r.w, r.h);
  }
  // Needs the width and height that FillNewControlRecord has set. m_cascade_pos is passed by
  // reference and carries the cascade on to the next new control.
  const QPoint pos = PlaceNewControl(m_cascade_pos, size(), QSize(record.w, record.h), taken);
  record.x = pos.x();
  record.y = pos.y();
  if (record.Name[0] != 0 && ControlNameInUse(QString::fromLatin1(record.Name))) {
    // Another control already has this name (controls were deleted, or
    // types share a pattern): take the next free number.
    _eib_control probe;
    // The search starts at count + 2 because count + 1 has just proved taken. FillNewControlRecord
    // adds 1 itself, hence n - 1: with 4 controls name 5 is in use, and n = 6 passes 5 to get name
    // 6.
    const QString name = FreeControlName(count + 2, [&](int n) {
      FillNewControlRecord(probe, typ, m_page_number, n - 1, now, global_bg);
      return QString::fromLatin1(probe.Name);
    });
    // Only the name is taken over from the trial; the trial record has no position, while record
    // already has its x and y.
    CopyText(record.Name, sizeof(record.Name), name.toLatin1().constData());
  }
  // FillNewControlRecord leaves AndroidPage at 0, so it is set here, before the control is created
  // from the record.
  if (typ == CONTROL_TYP_ANDROID) record.AndroidPage = NextAndroidPage(1, nullptr);
  CQFrame_Eib_Control* control = create_control(record);
  editor->set_control(control);
}
