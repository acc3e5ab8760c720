#include "log_transfer.h"

#include <cstring>
#include <utility>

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
    case MSG_LOG_FILE_REQUEST: {
      std::lock_guard<std::mutex> lock(m_request_lock);
      m_write_requesters.push_back(conn);
      break;
    }
    case MSG_LOG_CLEAR: {
      std::lock_guard<std::mutex> lock(m_request_lock);
      m_clear_requesters.push_back(conn);
      break;
    }
    case MSG_LOG_TRANSVER:
    case MSG_LOG_TRANSVER_BLOCKS: {
      if (size != LOG_RANGE_SIZE || data == nullptr) return;
      const uint8_t* p = static_cast<const uint8_t*>(data);
      TransferRequest request;
      request.conn = conn;
      request.from = GetLE64(p);
      request.to = GetLE64(p + 8);
      request.blocks = id == MSG_LOG_TRANSVER_BLOCKS;
      std::lock_guard<std::mutex> lock(m_request_lock);
      m_transfers.push_back(request);
      break;
    }
    case MSG_LOG_TRANSVER_CANCEL: {
      // A cancel ends only the transfers of its own connection that are
      // asked for or running; one that comes after their end must not cut
      // the next transfer short, nor another panel's.
      std::lock_guard<std::mutex> lock(m_request_lock);
      for (TransferRequest& waiting : m_transfers) {
        if (waiting.conn == conn) waiting.cancelled = true;
      }
      if (m_running_conn == conn) m_cancel_running.store(true);
      break;
    }
    default:
      return;
  }
  // The logger thread serves the request now, not at its next second.
  m_wake.Wake();
}

void CQuarzel_LOGD::ServeRequests() {
  // Until none is left: the saves and clears asked for, then the next
  // transfer; what is asked for while a transfer runs follows it.
  for (;;) {
    std::vector<int> write;
    std::vector<int> clear;
    TransferRequest request;
    bool transfer = false;
    {
      std::lock_guard<std::mutex> lock(m_request_lock);
      write.swap(m_write_requesters);
      clear.swap(m_clear_requesters);
      if (write.empty() && clear.empty() && !m_transfers.empty()) {
        request = m_transfers.front();
        m_transfers.pop_front();
        m_running_conn = request.conn;
        m_cancel_running.store(request.cancelled);
        transfer = true;
      }
    }
    if (!write.empty() || !clear.empty()) {
      // One save and one clear answer every panel that asked for it.
      if (!write.empty()) m_buffer.SaveAll();
      for (int conn : write) {
        if (m_send) m_send(MSG_LOG_FILE_READY, 0, nullptr, conn);
      }
      if (!clear.empty()) m_buffer.Clear();
      for (int conn : clear) {
        if (m_send) m_send(MSG_LOG_CLEAR, 0, nullptr, conn);
      }
      continue;
    }
    if (!transfer) return;
    Transfer(request);
    std::lock_guard<std::mutex> lock(m_request_lock);
    m_running_conn = 0;
    m_cancel_running.store(false);
  }
}

void CQuarzel_LOGD::SendRecordBlock(int id, const std::vector<_log_record>& block, int conn) {
  std::vector<uint8_t> bytes(block.size() * LOG_RECORD_SIZE);
  for (size_t i = 0; i < block.size(); ++i) LogRecordToBytes(block[i], &bytes[i * LOG_RECORD_SIZE]);
  if (m_send) m_send(id, static_cast<uint32_t>(bytes.size()), bytes.data(), conn);
}

void CQuarzel_LOGD::Transfer(const TransferRequest& request) {
  const int conn = request.conn;
  const std::vector<_log_record> records = m_buffer.RecentLog();
  const uint32_t count = static_cast<uint32_t>(records.size());
  write_log("Log_Transver_Start: %u records\n", count);
  const uint8_t count_le[4] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                               static_cast<uint8_t>(count >> 16),
                               static_cast<uint8_t>(count >> 24)};
  if (m_send) m_send(MSG_LOG_TRANSVER_START, sizeof(count_le), count_le, conn);
  GetClock().sleep_ms(m_transfer_pause_ms);

  const int64_t from = request.from;
  const int64_t to = request.to;
  const int id = request.blocks ? MSG_LOG_TRANSVER_BLOCK : MSG_LOG_TRANSVER_RECORD;
  std::vector<_log_record> block;
  write_log("num_block: %d\n", static_cast<int>(block.size()));
  for (const _log_record& rec : records) {
    if (from != 0 && to != 0 && (rec.time < from || rec.time > to)) continue;
    block.push_back(rec);
    if (!request.blocks || block.size() == kBlockRecords) {
      SendRecordBlock(id, block, conn);
      block.clear();
    }
    if (m_cancel_running.exchange(false)) {
      write_log("Log_Transver_Cancel\n");
      break;
    }
  }
  if (!block.empty()) SendRecordBlock(id, block, conn);

  GetClock().sleep_ms(m_transfer_pause_ms);
  if (m_send) m_send(MSG_LOG_TRANSVER_STOP, 0, nullptr, conn);
  write_log("Log_Transver_Stop: %d records\n", static_cast<int>(m_buffer.RecentCount()));
}
