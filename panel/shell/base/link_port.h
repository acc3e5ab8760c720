// The panel's one link to the daemon as every layer sees it: messages out
// (send, send_file) and messages in (subscribe). The main window implements
// the sending, registers itself with SetLinkPort when it is built and, after
// its own handling of a received message, dispatches it to the
// subscriptions. Tests register a recording fake and dispatch themselves.
//
// A page, editor, settings tab or control subscribes to the ids it handles
// when it is built (m_link = LinkSubscribe({ids}, this) for its
// OnLinkMsg) and keeps the CLinkSubscription as a member: it hears them
// until it is destroyed. Telegrams (MSG_NETVAR) never pass the
// subscriptions; the main window hands them to the pages' address index.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QByteArray;
class QString;

struct CLinkSubscribers;

// One received message: its id and size bytes of payload.
using LinkHandler = std::function<void(int id, uint32_t size, const char* data)>;

// A subscription: ends when destroyed or assigned over; move-only. A
// default-built one (or one made without a port) holds nothing.
class CLinkSubscription {
 public:
  CLinkSubscription() = default;
  CLinkSubscription(CLinkSubscription&& other) noexcept;
  CLinkSubscription& operator=(CLinkSubscription&& other) noexcept;
  CLinkSubscription(const CLinkSubscription&) = delete;
  CLinkSubscription& operator=(const CLinkSubscription&) = delete;
  ~CLinkSubscription() { reset(); }
  // Ends it now (nothing when it holds none).
  void reset();

 private:
  friend class CLinkPort;
  CLinkSubscription(std::weak_ptr<CLinkSubscribers> list, uint64_t token)
      : m_list(std::move(list)), m_token(token) {}
  // Weak: a subscription may outlive its port.
  std::weak_ptr<CLinkSubscribers> m_list;
  uint64_t m_token = 0;
};

class CLinkPort {
 public:
  // Subscribing to this id hears every message dispatched.
  static constexpr int kEveryMessage = -1;

  CLinkPort();
  virtual ~CLinkPort();
  CLinkPort(const CLinkPort&) = delete;
  CLinkPort& operator=(const CLinkPort&) = delete;

  // Sends one message (as CNetwork_Client::send_msg: nothing leaves an
  // unconnected link); 1 when it went out.
  virtual int send(int id, uint32_t size, const void* payload) = 0;
  // Sends the file name of the configuration directory (message 60,
  // TransferFile). 1 when sent; 0 when it cannot be read or the daemon
  // cannot take it now (no link). The port tells the installer of both
  // itself, and sends a file the daemon could not take once the link is
  // back: callers need not look.
  virtual int send_file(const char* name) = 0;
  // Tells the daemon that the file name of the open configuration
  // directory is gone here (message 76, FileRemovePayload naming that
  // directory). 1 when sent. The main
  // window keeps a removal the daemon could not take, as a file, until the
  // link is back; this one only sends it.
  virtual int remove_file(const char* name);

  // handler hears the messages with one of ids, in the order of
  // subscription, until the returned subscription ends.
  [[nodiscard]] CLinkSubscription subscribe(const std::vector<int>& ids, LinkHandler handler);
  // Hands one received message to its subscriptions. A handler may end any
  // subscription (its own too) or add one meanwhile: an ended one hears
  // nothing more, a new one hears from the next message on.
  void dispatch(int id, uint32_t size, const char* data);
  // The ids the subscriptions hear now, each once, in increasing order
  // (kEveryMessage among them when one hears every message).
  std::vector<int> subscribed_ids() const;

 private:
  std::shared_ptr<CLinkSubscribers> m_list;
};

// The registered port; null before one is registered.
CLinkPort* LinkPort();
// Registers the port (nullptr unregisters it). Not owned.
void SetLinkPort(CLinkPort* port);

// The registered port's send, send_file and subscribe; without a port
// nothing is sent (result 0) and the subscription holds nothing. A file an
// editor is saving is merged over another panel's save first
// (MergeSavedFile); one the installer kept unsent is not sent (0).
int LinkSend(int id, uint32_t size = 0, const void* payload = nullptr);
// A command the installer gave (what names it): sent as LinkSend; one
// that cannot go out (no link to the server) is logged and said
// (SayNotSent), never dropped unseen. True when it went.
bool LinkSendCommand(int id, const QString& what, uint32_t size = 0, const void* payload = nullptr);
// Tells the installer that what (a command, a control's write) did not go
// out for want of a link to the server.
void SayNotSent(const QString& what);
int LinkSendFile(const char* name);
// LinkSendFile for a file given by its whole path, which lies in the open
// configuration folder or one of its picture folders (a picture saved
// there); 0, nothing sent, for a path elsewhere.
int LinkSendConfigFile(const QString& path);
// LinkSendConfigFile for a file removed here: the port's remove_file.
int LinkRemoveConfigFile(const QString& path);
// A file of the open configuration this panel rewrote outside its editors
// (the data-point book carrying a rename into it) reaches the
// subscriptions as the daemon's copy of another panel's save does
// (message 20 with the file as it lies): each editor of it takes it by the
// same rule, at once without edits, at its save with them. The main
// window does not see it; nothing is sent.
void LinkAnnounceFile(const char* name);
// The payload of message 76 that has the daemon remove name of the
// configuration directory dir, and only of that one: the file header of
// a save naming both. Empty when a name does not fit its field.
QByteArray FileRemovePayload(const char* dir, const char* name);
[[nodiscard]] CLinkSubscription LinkSubscribe(const std::vector<int>& ids, LinkHandler handler);
// The one hook of a receiver: its OnLinkMsg(id, size, data) hears ids.
template <class Receiver>
[[nodiscard]] CLinkSubscription LinkSubscribe(const std::vector<int>& ids, Receiver* receiver) {
  return LinkSubscribe(ids, [receiver](int id, uint32_t size, const char* data) {
    receiver->OnLinkMsg(id, size, data);
  });
}
