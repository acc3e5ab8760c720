// Group addresses that a data point may hold but the KNX bus cannot carry:
// main 0..15 with a middle group 8..15. They are neither bus addresses nor
// internal ones (main or middle above 15); the daemon keeps them off the
// bus, so they only connect panels and logic. The book and the bus monitor
// take such an address as typed and tell the installer that it does not
// reach the bus; these are the check and the text they share.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// Whether the installer is to be told that addr cannot reach the bus.
bool IsOffBusAddress(const uint8_t addr[3]);

// "main/middle/sub" in decimal, as the notice names an address.
QString OffBusAddressText(const uint8_t addr[3]);

// One line of the notice: "name: address, address", or the addresses
// alone when name is empty.
QString OffBusEntry(const QString& name, const QStringList& addresses);

// The notice for its lines (one per data point or address); empty without
// lines.
QString OffBusNoticeText(const QStringList& entries);

// text, followed by the notice when there are lines (one box for an
// import's summary and its addresses).
QString WithOffBusNotice(const QString& text, const QStringList& entries);

// Tells the installer through a notice; nothing without lines.
void ShowOffBusNotice(const QStringList& entries);
