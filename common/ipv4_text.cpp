#include "ipv4_text.h"

#include <arpa/inet.h>

bool IsIpv4Address(const char* text) {
  if (text == nullptr) return false;
  in_addr addr;
  return inet_pton(AF_INET, text, &addr) == 1;
}
