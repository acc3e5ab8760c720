// The image-map area of a whole value control: two lines with the
// control's rectangle on the page (left, top, left + width, top + height),
// its identifier and its tooltip text with every line feed and every blank
// turned into "_" ("alt=Button").
#pragma once

class CQFrame_Eib_Control;
class QTextStream;

void WriteControlPageArea(QTextStream& stream, CQFrame_Eib_Control* control);
