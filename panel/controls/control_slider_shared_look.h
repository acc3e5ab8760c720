// The sliders' looks, one per distinct groove-and-handle sheet. Qt parses a
// style sheet once for each widget that carries it and keeps the parse and
// the rules it derives from it for that widget; hundreds of sliders with
// the same colours and size would each hold the same parse. Instead one
// hidden slider per look carries the sheet, and the visible sliders of that
// look draw, measure and hit-test through a style that hands every request
// to the sheet's style on behalf of the hidden slider. What the user sees
// and how the handle follows the mouse is the same as with the sheet on
// each slider; a look lives as long as a slider uses it.
#pragma once

#include <QString>
#include <memory>

class QStyle;

class CSlider_Shared_Look;

// The look of sheet text `sheet`, shared with every slider of the same
// sheet (GUI thread only).
std::shared_ptr<CSlider_Shared_Look> SharedSliderLook(const QString& sheet);

// The style a slider of the look takes (owned by the look).
QStyle* SliderLookStyle(const CSlider_Shared_Look& look);

// Number of looks in use (for tests of the sharing).
int SliderLookCount();
