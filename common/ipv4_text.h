// Texts that name an IPv4 address.
#pragma once

// True for a dotted-quad IPv4 address ("192.168.0.10"): the only form the
// daemon takes for the address texts of its network settings.
bool IsIpv4Address(const char* text);
