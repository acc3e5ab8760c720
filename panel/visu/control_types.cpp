/*
 * Holds the table of control types and an editor order of their numbers. ControlTypeInfo uses the
 * type number directly as the row index. Both functions hand out pointers into constant static
 * arrays, which callers must not free.
 */
#include "control_types.h"

namespace {

// A row's position must equal its number, because lookups index the array without searching; a new
// type goes at the end. Row 20 has a null text and sizes of 0 and keeps 21 to 33 in their places.
const _control_type_info kTypes[] = {
    {0, "Beschriftungsfeld / Anzeige", "Label_%1_%2", 176, 29, false},
    {1, "Button", "Button_%1_%2", 175, 37, false},
    {2, "Eingabefeld Sollwert", "Edit_%1_%2_", 200, 35, false},
    {3, "Schiebebalken", "Slider_%1_%2", 200, 40, false},
    {4, "Fortschrittanzeige", "Progress_%1_%2", 175, 40, false},
    {5, "Slide Show", "SlideShow_%1_%2_", 200, 200, true},
    {6, "Analoganzeige", "Dial_%1_%2", 150, 150, false},
    {7, "LCD Anzeige", "LCD_%1_%2", 150, 55, false},
    {8, "Telegrammspeicher", "EibLog_%1_%2", 250, 60, false},
    {9, "Webseite anzeigen", "Website_%1_%2", 350, 250, false},
    {10, "Logger", "Log_%1_%2", 400, 220, false},
    {11, "Timer", "Timer_%1_%2", 450, 250, false},
    {12, "Notizen", "Note_%1_%2", 480, 250, false},
    {13, "Kalender", "Calendar_%1_%2", 450, 250, false},
    {14, "Buttongruppe", "SzeneGroup_%1_%2", 250, 80, false},
    {15, "Mischer Fernverstellung", "MischerFernv_%1_%2", 400, 220, false},
    {16, "Raumregler Fernverstellung", "RaumrFernv_%1_%2", 400, 220, false},
    {17, "Uhr Fernverstellung", "UhrFernv_%1_%2", 440, 140, false},
    {18, "Musik Player", "MusicPlayer_%1_%2", 540, 260, false},
    {19, "Menue", "Menue_%1_%2", 420, 110, false},
    {20, nullptr, "", 0, 0, false},
    {21, "Alarmanzeige", "Alarm_%1_%2", 175, 37, false},
    {22, "Rollo", "Rollo_%1_%2", 175, 37, false},
    {23, "RGB Fernverstellung", "RGB_%1_%2", 400, 320, false},
    {24, "Fehlermeldungen", "ErrMsg_%1_%2", 230, 29, false},
    {25, "Füllstand", "Fuellst_%1_%2", 150, 200, false},
    {26, "Kamerabild Statisch http", "CamPic_%1_%2_", 150, 200, true},
    {27, "Form (einfache Objekte)", "Form_%1_%2", 120, 65, false},
    {28, "iPhone/Android Seite", "iPhone_Android_%1_%2", 176, 29, false},
    {29, "Wert Anzeige", "Label_Splitt_%1_%2", 175, 37, false},
    {30, "Seitenwechsel mit Codeeingabe", "Button_%1_%2", 175, 37, false},
    {31, "Button Anzeige Kombination", "Button_%1_%2", 175, 37, false},
    {32, "Codeschalter", "CodeS_%1_%2", 210, 190, false},
    {33, "Button 4 Bit Dimmer", "Button_Dimm_%1_%2", 175, 37, false},
};
// Checks the number of rows, not their order: two swapped rows would still compile and give each
// type the other's data.
static_assert(sizeof(kTypes) / sizeof(kTypes[0]) == CONTROL_TYPE_COUNT, "one row per type");

const int kEditorOrder[] = {0, 29, 27, 1,  30, 31, 33, 2,  3,  4,  25, 26, 5,  6,  7,  32, 19,
                            8, 9,  28, 10, 11, 12, 13, 14, 15, 16, 17, 23, 21, 24, 22, 18};
// Also a count only: a number listed twice in place of another would pass.
static_assert(sizeof(kEditorOrder) / sizeof(kEditorOrder[0]) == CONTROL_TYPE_COUNT - 1,
              "every type but 20");

}  // namespace

const _control_type_info* ControlTypeInfo(int typ) {
  // 20 lies inside the range but stands for no type, so it gives null just as -1 and 34 do;
  // callers must check for that.
  if (typ < 0 || typ >= CONTROL_TYPE_COUNT || typ == 20) return nullptr;
  return &kTypes[typ];
}

const int* ControlEditorOrder(int* count) {
  // count may be null; otherwise it receives 33, which callers need because the array has no end
  // mark.
  if (count) *count = static_cast<int>(sizeof(kEditorOrder) / sizeof(kEditorOrder[0]));
  return kEditorOrder;
}
