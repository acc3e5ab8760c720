// Group addresses as the installer types and reads them: "main/middle/sub"
// (three levels) or "main/n" (two levels, middle and sub the high and low
// byte of n). Shared by the page editor and the data-point book.
#pragma once

#include <QString>
#include <cstdint>

// "%1/%2/%3", each number right-aligned in 3 characters ("  1/  2/  3").
QString eib_addr_to_string(const uint8_t addr[3]);

// Reads an address from the first 64 characters of text: numbers separated
// by runs of "/-.,; " (blanks are dropped first when the text holds exactly
// two "/"). Two numbers are the two-level form, three or more give
// main/middle/sub from the first three (the rest is ignored: "1/2/3/4" is
// 1/2/3). Stores the address and returns 1; an empty (or blank) text gives
// 0/0/0 and 1. A single number, a number above 255 (above 65535 for the
// second number of the two-level form), a used part that is not wholly
// digits, a text that starts with a minus sign ("-1/2/3"), or a
// three-level address still missing a part ("20/3/", "20//3")
// give 0 and leave addr unchanged: such a text is no address and is never
// taken as 0/0/0 (nor "20/3/" as the two-level 20/3).
int eib_addr_from_string(const QString& text, uint8_t addr[3]);

// Why a text gives no address: a part still missing ("20/3/", "7"), a number
// above its range ("300/1/1", "1/70000"), or something else than numbers and
// separators. None for a text eib_addr_from_string takes.
enum class GroupAddressFault { None, Unfinished, OutOfRange, NotAnAddress };
GroupAddressFault eib_addr_fault(const QString& text);
