#include "log_transfer.h"

#include <cstring>

#include "clock.h"
#include "log.h"

namespace {

int64_t GetLE64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return static_cast<int64_t>(v);
}

}  // namespace

void CQuarzel_LOGD::Msg(int id, uint32_t size, const void* data, int conn) {
  switch (id) {
    case MSG_LOG_FILE_REQUEST:
      m_requester.store(conn);
      m_write_request.store(true);
      break;
    case MSG_LOG_CLEAR:
      m_requester.store(conn);
      m_clear_request.store(true);
      break;
    case MSG_LOG_TRANSVER:
    case MSG_LOG_TRANSVER_BLOCKS: {
      if (size != LOG_RANGE_SIZE || data == nullptr) return;
      const uint8_t* p = static_cast<const uint8_t*>(data);
      std::lock_guard<std::mutex> lock(m_range_lock);
      m_range_from = GetLE64(p);
      m_range_to = GetLE64(p + 8);
      m_requester.store(conn);
      m_block_mode.store(id == MSG_LOG_TRANSVER_BLOCKS);
      m_transfer_pending = true;
      m_transfer_request.store(true);
      break;
    }
    case MSG_LOG_TRANSVER_CANCEL: {
      m_requester.store(conn);
      // A cancel ends only a transfer that is asked for or running; one that
      // comes after the end must not cut the next transfer short.
      std::lock_guard<std::mutex> lock(m_range_lock);
      if (m_transfer_pending) m_cancel_request.store(true);
      break;
    }
    default:
      return;
  }
  // The logger thread serves the request now, not at its next second.
  m_wake.Wake();
}

void CQuarzel_LOGD::ServeRequests() {
  if (m_write_request.exchange(false)) {
    m_buffer.SaveAll();
    if (m_send) m_send(MSG_LOG_FILE_READY, 0, nullptr, m_requester.load());
  }
  if (m_clear_request.exchange(false)) {
    m_buffer.Clear();
    if (m_send) m_send(MSG_LOG_CLEAR, 0, nullptr, m_requester.load());
  }
  if (m_transfer_request.exchange(false)) Transfer();
}

void CQuarzel_LOGD::SendRecordBlock(int id, const std::vector<_log_record>& block) {
  std::vector<uint8_t> bytes(block.size() * LOG_RECORD_SIZE);
  for (size_t i = 0; i < block.size(); ++i) LogRecordToBytes(block[i], &bytes[i * LOG_RECORD_SIZE]);
  if (m_send) m_send(id, static_cast<uint32_t>(bytes.size()), bytes.data(), m_requester.load());
}

void CQuarzel_LOGD::Transfer() {
  const std::vector<_log_record> records = m_buffer.RecentLog();
  const uint32_t count = static_cast<uint32_t>(records.size());
  write_log("Log_Transver_Start: %u records\n", count);
  const uint8_t count_le[4] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                               static_cast<uint8_t>(count >> 16),
                               static_cast<uint8_t>(count >> 24)};
  if (m_send) m_send(MSG_LOG_TRANSVER_START, sizeof(count_le), count_le, m_requester.load());
  GetClock().sleep_ms(m_transfer_pause_ms);

  int64_t from = 0;
  int64_t to = 0;
  {
    std::lock_guard<std::mutex> lock(m_range_lock);
    from = m_range_from;
    to = m_range_to;
  }
  const bool blocks = m_block_mode.load();
  const int id = blocks ? MSG_LOG_TRANSVER_BLOCK : MSG_LOG_TRANSVER_RECORD;
  std::vector<_log_record> block;
  write_log("num_block: %d\n", static_cast<int>(block.size()));
  for (const _log_record& rec : records) {
    if (from != 0 && to != 0 && (rec.time < from || rec.time > to)) continue;
    block.push_back(rec);
    if (!blocks || block.size() == kBlockRecords) {
      SendRecordBlock(id, block);
      block.clear();
    }
    if (m_cancel_request.exchange(false)) {
      write_log("Log_Transver_Cancel\n");
      break;
    }
  }
  if (!block.empty()) SendRecordBlock(id, block);
  m_block_mode.store(false);

  GetClock().sleep_ms(m_transfer_pause_ms);
  if (m_send) m_send(MSG_LOG_TRANSVER_STOP, 0, nullptr, m_requester.load());
  {
    // A cancel that came too late for this transfer is dropped; a request
    // that came meanwhile is still to be served and may still be cancelled.
    std::lock_guard<std::mutex> lock(m_range_lock);
    m_cancel_request.store(false);
    m_transfer_pending = m_transfer_request.load();
  }
  write_log("Log_Transver_Stop: %d records\n", static_cast<int>(m_buffer.RecentCount()));
}
