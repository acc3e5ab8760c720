// The page control types, one row each, sorted by type number (the record
// key Typ of a page control, eib_control.h). Every other list of control
// types is derived from these rows: the type names (ControlTyp,
// eib_control.h), the shared table of names, editor entries, default names
// and sizes and properties (eib_control_table.cpp) and the panel's control
// factory (panel/controls/control_classes.cpp). Each layer expands the
// columns it can see; the class names stand here as words only, so this
// header includes nothing.
//
//   X(name, number, panel class, info line,
//     editor rank, editor entry, editor icon, default name, width, height, properties)
//
// name gives CONTROL_TYP_<name> = number. The panel class is the page
// control the panel creates for the number. The info line heads the
// control's tooltip. The page editor's list "Neu" offers the types by
// rising rank (0: not offered; the ranks go in steps of 10, so a new row
// slips in between two others) with the entry text (German, translated when
// shown) and the icon; a new control gets the default name (%1 the page
// number, %2 the controls on the page + 1) and the size width x height.
// The properties are control_flag bits (eib_control_table.h).
//
// Numbers without a row (20, 34 and above) have no class of their own: the
// panel shows them as labels and nothing else lists them.
#pragma once

// clang-format off
#define CONTROL_TYPES(X)                                                                           \
  X(LABEL, 0, CQFrame_Eib_Control_Label, "Typ: Label\n",                                           \
    10, "Beschriftungsfeld / Anzeige", "icon_label.png", "Label_%1_%2", 176, 29,                   \
    OPTIONS | REPAINT | CAPTION | IMAGES | EMPTY_SHEETS | SHEET_WAITS | LINKS_LISTEN |             \
    SHARES_VALUE | MOBILE)                                                                         \
  X(BUTTON, 1, CQFrame_Eib_Control_Button, "Typ: Button\n",                                        \
    40, "Button", "icon_button.png", "Button_%1_%2", 175, 37,                                      \
    ACTION | REPAINT | CAPTION | GRADIENT | HAND | IMAGES | EMPTY_SHEETS | SHEET_WAITS |           \
    LINKS_LISTEN | SHARES_VALUE | MOBILE)                                                          \
  X(SPINBOX, 2, CQFrame_Eib_Control_Spinbox, "Typ: Edit\n",                                        \
    80, "Eingabefeld Sollwert", "icon_spinbox.png", "Edit_%1_%2_", 200, 35,                        \
    OPTIONS | NO_PAINTED_CAPTION | LINKS_LISTEN | SHARES_VALUE | MOBILE)                           \
  X(SLIDER, 3, CQFrame_Eib_Control_Slider, "Typ: Slider\n",                                        \
    90, "Schiebebalken", "icon_slider.png", "Slider_%1_%2", 200, 40,                               \
    OPTIONS | NO_PAINTED_CAPTION | HAND | LINKS_LISTEN | SHARES_VALUE | MOBILE)                    \
  X(PROGRESS, 4, CQFrame_Eib_Control_Progress, "Typ: Progress\n",                                  \
    100, "Fortschrittanzeige", "icon_progress.png", "Progress_%1_%2", 175, 40,                     \
    OPTIONS | CAPTION | NO_PAINTED_CAPTION | LINKS_LISTEN | SHARES_VALUE | MOBILE)                 \
  X(SLIDESHOW, 5, CQFrame_Eib_Control_SlideShow, "Typ: SlideShow\n",                               \
    130, "Slide Show", "icon_label.png", "SlideShow_%1_%2_", 200, 200,                             \
    OPTIONS | CAPTION | EMPTY_SHEETS | TIME_IN_NAME | LINKS_LISTEN | SHARES_VALUE)                 \
  X(DIAL, 6, CQFrame_Eib_Control_Dial, "Typ: Dial\n",                                              \
    140, "Analoganzeige", "icon_dial.png", "Dial_%1_%2", 150, 150,                                 \
    OPTIONS | LINKS_LISTEN | SHARES_VALUE)                                                         \
  X(LCD, 7, CQFrame_Eib_Control_LCD, "Typ: LCD\n",                                                 \
    150, "LCD Anzeige", "icon_lcd.png", "LCD_%1_%2", 150, 55,                                      \
    NO_PAINTED_CAPTION | LINKS_LISTEN | SHARES_VALUE)                                              \
  X(EIBLOG, 8, CQFrame_Eib_Control_EIBLOG, "Typ: EIBLOG\n",                                        \
    180, "Telegrammspeicher", "icon_eiblog.png", "EibLog_%1_%2", 250, 60,                          \
    SHARES_VALUE)                                                                                  \
  X(IE, 9, CQFrame_Eib_Control_IE, "Typ: Website\n",                                               \
    190, "Webseite anzeigen", "icon_browser.png", "Website_%1_%2", 350, 250,                       \
    SHARES_VALUE | MOBILE)                                                                         \
  X(LOG, 10, CQFrame_Eib_Control_LOG, "Typ: LOG\n",                                                \
    210, "Logger", "icon_logger.png", "Log_%1_%2", 400, 220,                                       \
    SHARES_VALUE)                                                                                  \
  X(TIMER, 11, CQFrame_Eib_Control_TIMER, "Typ: TIMER\n",                                          \
    220, "Timer", "icon_timer.png", "Timer_%1_%2", 450, 250,                                       \
    LINKS_LISTEN | SHARES_VALUE)                                                                   \
  X(NOTE, 12, CQFrame_Eib_Control_NOTE, "Typ: NOTE\n",                                             \
    230, "Notizen", "icon_note.png", "Note_%1_%2", 480, 250,                                       \
    SHARES_VALUE)                                                                                  \
  X(CALENDER, 13, CQFrame_Eib_Control_CALENDER, "Typ: CALENDER\n",                                 \
    240, "Kalender", "icon_calender.png", "Calendar_%1_%2", 450, 320,                              \
    SHARES_VALUE)                                                                                  \
  X(SCENEGROUP, 14, CQFrame_Eib_Control_SceneGroup, "Typ: SceneGroup\n",                           \
    250, "Buttongruppe", "icon_button_group.png", "SzeneGroup_%1_%2", 250, 80,                     \
    OPTIONS)                                                                                       \
  X(MISCHER_FERNV, 15, CQFrame_Eib_Control_Mischer_Fernv, "Typ: MischerFernv\n",                   \
    260, "Mischer Fernverstellung", "icon_mischer_fernv.png", "MischerFernv_%1_%2", 480, 270,      \
    OPTIONS)                                                                                       \
  X(RAUMR_FERNV, 16, CQFrame_Eib_Control_RaumR_Fernv, "Typ: RaumrFernv\n",                         \
    270, "Raumregler Fernverstellung", "icon_mischer_fernv.png", "RaumrFernv_%1_%2", 480, 220,     \
    OPTIONS)                                                                                       \
  X(TIMER_FERNV, 17, CQFrame_Eib_Control_Timer_Fernv, "Typ: UhrFernv\n",                           \
    280, "Uhr Fernverstellung", "icon_mischer_fernv.png", "UhrFernv_%1_%2", 440, 140,              \
    MOBILE)                                                                                        \
  X(MUSICPLAYER, 18, CQFrame_Eib_Control_MusicPlayer, "Typ: MusicPlayer\n",                        \
    330, "Musik Player", "icon_audio.png", "MusicPlayer_%1_%2", 540, 260,                          \
    0)                                                                                             \
  X(MENU, 19, CQFrame_Eib_Control_Menu, "Typ: Menue\n",                                            \
    170, "Menue", "icon_monitor_96x96.png", "Menue_%1_%2", 420, 110,                               \
    OPTIONS | SHARES_VALUE)                                                                        \
  X(ALARM, 21, CQFrame_Eib_Control_Alarm, "Typ: Alarm\n",                                          \
    300, "Alarmanzeige", "icon_logout.png", "Alarm_%1_%2", 175, 37,                                \
    OPTIONS | REPAINT | CAPTION | HAND | SHEET_WAITS | MOBILE)                                     \
  X(ROLLO, 22, CQFrame_Eib_Control_Rollo, "Typ: Rollo\n",                                          \
    320, "Rollo", "icon_rollo.png", "Rollo_%1_%2", 175, 37,                                        \
    OPTIONS | REPAINT | CAPTION | GRADIENT | HAND | IMAGES | EMPTY_SHEETS | SHARES_VALUE)          \
  X(RGB_FERNV, 23, CQFrame_Eib_Control_RGB_Fernv, "Typ: RGBFernv\n",                               \
    290, "RGB Fernverstellung", "icon_mischer_fernv.png", "RGB_%1_%2", 480, 320,                   \
    OPTIONS | MOBILE)                                                                              \
  X(ERRMSG, 24, CQFrame_Eib_Control_ErrMsg, "Typ: ErrMsg\n",                                       \
    310, "Fehlermeldungen", "icon_logout.png", "ErrMsg_%1_%2", 230, 29,                            \
    OPTIONS | GRADIENT | SHEET_WAITS | LINKS_LISTEN | SHARES_VALUE)                                \
  X(FUELLST, 25, CQFrame_Eib_Control_Fuellst, "Typ: Fuellst\n",                                    \
    110, "Füllstand", "icon_progress.png", "Fuellst_%1_%2", 150, 200,                              \
    CAPTION | GRADIENT | LINKS_LISTEN | SHARES_VALUE)                                              \
  X(CAM, 26, CQFrame_Eib_Control_CAM, "Typ: KamPic\n",                                             \
    120, "Kamerabild Statisch http", "icon_movies.png", "CamPic_%1_%2_", 150, 200,                 \
    OPTIONS | CAPTION | NO_PAINTED_CAPTION | TIME_IN_NAME | SHARES_VALUE | MOBILE)                 \
  X(FORM, 27, CQFrame_Eib_Control_FORM, "Typ: Form\n",                                             \
    30, "Form (einfache Objekte)", "openoffice-draw.png", "Form_%1_%2", 120, 65,                   \
    OPTIONS | REPAINT | CAPTION | NO_PAINTED_CAPTION | HAND | SHARES_VALUE)                        \
  X(ANDROID, 28, CQFrame_Eib_Control_Android, "Typ: Android\n",                                    \
    200, "iPhone/Android Seite", "icon_phone.png", "iPhone_Android_%1_%2", 230, 29,                \
    OPTIONS | MOBILE)                                                                              \
  X(LABEL_SPLITT, 29, CQFrame_Eib_Control_Label_Splitt, "Typ: Label_Splt\n",                       \
    20, "Wert Anzeige", "icon_label.png", "Label_Splitt_%1_%2", 175, 37,                           \
    OPTIONS | REPAINT | CAPTION | EMPTY_SHEETS | SHEET_WAITS | LINKS_LISTEN | SHARES_VALUE |       \
    MOBILE)                                                                                        \
  X(BUTTON_CODE, 30, CQFrame_Eib_Control_Button_Code, "Typ: Button Code\n",                        \
    50, "Seitenwechsel mit Codeeingabe", "icon_button.png", "Button_%1_%2", 175, 37,               \
    REPAINT | CAPTION | GRADIENT | HAND | EMPTY_SHEETS | SHEET_WAITS)                              \
  X(BUTTON_RMO, 31, CQFrame_Eib_Control_Button_RMO, "Typ: Button RMO\n",                           \
    60, "Button Anzeige Kombination", "icon_button.png", "Button_%1_%2", 175, 37,                  \
    ACTION | REPAINT | CAPTION | HAND | EMPTY_SHEETS | SHEET_WAITS | SHARES_VALUE | MOBILE)        \
  X(CODESCHALTER, 32, CQFrame_Eib_Control_CodeSchalter, "Typ: CodeSchalter\n",                     \
    160, "Codeschalter", "icon_mischer_fernv.png", "CodeS_%1_%2", 210, 240,                        \
    OPTIONS)                                                                                       \
  X(BUTTON_DIMM, 33, CQFrame_Eib_Control_Button_Dimm, "Typ: Dimmer\n",                             \
    70, "Button 4 Bit Dimmer", "icon_button.png", "Button_Dimm_%1_%2", 175, 37,                    \
    REPAINT | HAND | EMPTY_SHEETS | SHEET_WAITS | LINKS_LISTEN | SHARES_VALUE)
// clang-format on
