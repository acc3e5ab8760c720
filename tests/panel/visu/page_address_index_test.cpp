// The one index of telegrams over all pages (CPage_Address_Index) and the
// controls' subscriptions to server messages: a telegram reaches exactly
// the controls bound to its address, on every page, shown or not, in page
// and list order; the index follows controls added, removed and given new
// data points; a server message reaches only the controls that subscribed
// to its id, and none that is gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msg_header.h"
#include "msg_ids.h"
#include "page_test_support.h"
#include "panel/recording_link_port.h"
#include "visu/page_address_index.h"

namespace {

using Names = std::vector<std::string>;

class VisuPageAddressIndex : public PageTest {
 protected:
  // Pages 0..2, each loaded from its records, none shown unless asked;
  // the data points are bound as the editor binds them (the table is
  // empty).
  void MakePages(const std::vector<std::vector<_eib_control>>& pages, int shown = -1) {
    for (size_t p = 0; p < pages.size(); ++p) {
      WritePage(static_cast<int>(p), pages[p]);
      CQFrame_Eib_Control_Container* page =
          MakePage(static_cast<int>(p), static_cast<int>(p) == shown);
      ASSERT_EQ(page->m_controls.size(), pages[p].size());
      for (size_t i = 0; i < pages[p].size(); ++i)
        page->m_controls[i]->set_eib_control(pages[p][i]);
      m_list.push_back(page);
    }
  }
  // A control bound to 1/1/<slot + 1> in data-point slot `slot`.
  static _eib_control BoundInSlot(const char* name, int slot) {
    _eib_control c = Named(0, name, 0, 0);
    SetUnit(c, slot, name, 5, 1, 1, static_cast<uint8_t>(slot + 1));
    return c;
  }
  void Send(uint8_t a, uint8_t b, uint8_t d) {
    m_index.on_eib_telegram(m_list, Telegram(CMD_WRITE, a, b, d, 5, 21.5));
  }

  TelegramLogFactory m_factory;
  CPage_Address_Index m_index;
  std::vector<CQFrame_Eib_Control_Container*> m_list;
};

TEST_F(VisuPageAddressIndex, TelegramsReachTheBoundControlsOfEveryPageInOrder) {
  // Page 0 and 2 share 1/1/1; page 1 binds it in a later data-point slot
  // and as a listen address; slots 2..5 each bind an address of their own.
  _eib_control listen = Named(0, "p1-listen", 0, 0);
  SetUnit(listen, 3, "other", 5, 4, 4, 4);
  listen.EibUnit[3].Addr_Listen[2][0] = 1;
  listen.EibUnit[3].Addr_Listen[2][1] = 1;
  listen.EibUnit[3].Addr_Listen[2][2] = 1;
  MakePages({{BoundInSlot("p0-a", 0), Named(0, "p0-none", 0, 0), BoundInSlot("p0-slot2", 1)},
             {BoundInSlot("p1-slot3", 2), listen, BoundInSlot("p1-slot4", 3)},
             {BoundInSlot("p2-slot5", 4), BoundInSlot("p2-a", 0)}},
            /*shown=*/1);
  ASSERT_FALSE(m_list[0]->isVisible());
  ASSERT_FALSE(m_list[2]->isVisible());

  const struct {
    uint8_t sub;
    Names reached;
  } cases[] = {
      {1, {"p0-a", "p1-listen", "p2-a"}},
      {2, {"p0-slot2"}},
      {3, {"p1-slot3"}},
      {4, {"p1-slot4"}},
      {5, {"p2-slot5"}},
      {9, {}},
  };
  for (const auto& c : cases) {
    Send(1, 1, c.sub);
    EXPECT_EQ(m_factory.take(), c.reached) << "1/1/" << int(c.sub);
  }
  Send(4, 4, 4);
  EXPECT_EQ(m_factory.take(), Names{"p1-listen"});
  // The values arrived on the hidden pages too.
  EXPECT_EQ(m_list[2]->m_controls[0]->m_eib_control.EibUnit[4].get_value(), 21.5);
}

TEST_F(VisuPageAddressIndex, FollowsControlsAddedRemovedAndRebound) {
  EnableEditMode();
  MakePages({{BoundInSlot("p0-a", 0)}, {BoundInSlot("p1-a", 0), BoundInSlot("p1-b", 1)}},
            /*shown=*/1);
  Send(1, 1, 1);
  ASSERT_EQ(m_factory.take(), (Names{"p0-a", "p1-a"}));

  // Added on the hidden page 0 (as paste does), bound in its fifth slot.
  _eib_control added = BoundInSlot("p0-added", 4);
  SetUnit(added, 4, "p0-added", 5, 1, 1, 1);
  m_list[0]->create_control(added);
  Send(1, 1, 1);
  EXPECT_EQ(m_factory.take(), (Names{"p0-a", "p0-added", "p1-a"}));

  // Removed in the editor from the shown page.
  m_editor.current = m_list[1]->m_controls[0];
  m_list[1]->slot_button_remove_widget();
  ASSERT_EQ(m_list[1]->m_controls.size(), 1u);
  Send(1, 1, 1);
  EXPECT_EQ(m_factory.take(), (Names{"p0-a", "p0-added"}));

  // Given another data point: found under the new address only.
  _eib_control moved = BoundInSlot("p1-b", 2);
  SetUnit(moved, 2, "p1-b", 5, 7, 7, 7);
  m_list[1]->m_controls[0]->set_eib_control(moved);
  Send(1, 1, 2);
  EXPECT_EQ(m_factory.take(), Names{});
  Send(7, 7, 7);
  EXPECT_EQ(m_factory.take(), Names{"p1-b"});
  // Rebound to the shared address.
  m_list[1]->m_controls[0]->set_eib_control(BoundInSlot("p1-b", 0));
  Send(1, 1, 1);
  EXPECT_EQ(m_factory.take(), (Names{"p0-a", "p0-added", "p1-b"}));
}

// A control that notes the server messages it is handed; takes MSG_FILE.
class FileTakingControl : public CQFrame_Eib_Control {
 public:
  FileTakingControl(QWidget* parent, std::vector<int>* log)
      : CQFrame_Eib_Control(parent), m_log(log) {
    m_link = LinkSubscribe({MSG_FILE}, this);
  }
  void OnLinkMsg(int msg_id, uint32_t, const char*) { m_log->push_back(msg_id); }
  std::vector<int>* m_log;
  CLinkSubscription m_link;
};

class FileTakingFactory : public CControl_Factory {
 public:
  FileTakingFactory() { SetControlFactory(this); }
  ~FileTakingFactory() override { SetControlFactory(nullptr); }
  CQFrame_Eib_Control* create(int typ, QWidget* parent) override {
    if (typ == 1) return new FileTakingControl(parent, &log);
    return new CQFrame_Eib_Control(parent);
  }
  bool has_class(int) override { return false; }
  std::vector<int> log;
};

TEST_F(VisuPageAddressIndex, ServerMessagesReachTheControlsThatTakeThem) {
  RecordingLinkPort port;
  SetLinkPort(&port);
  FileTakingFactory factory;
  WritePage(0, {Record(0), Record(1), Record(0), Record(1)});
  CQFrame_Eib_Control_Container* page = MakePage(0);
  ASSERT_EQ(page->m_controls.size(), 4u);
  const char payload[4] = {};
  port.dispatch(MSG_FILE, sizeof(payload), payload);
  EXPECT_EQ(factory.log, (std::vector<int>{MSG_FILE, MSG_FILE}));
  factory.log.clear();
  for (int id : {MSG_NETVAR, MSG_KEEP_ALIVE, MSG_PASSWORD_OK}) port.dispatch(id, 0, nullptr);
  EXPECT_TRUE(factory.log.empty());
  // A control added later takes them too; the controls a reload deleted
  // no more.
  page->create_control(Record(1));
  port.dispatch(MSG_FILE, sizeof(payload), payload);
  EXPECT_EQ(factory.log.size(), 3u);
  factory.log.clear();
  WritePage(0, {Record(1), Record(0)});
  page->load_page(0, true);
  port.dispatch(MSG_FILE, sizeof(payload), payload);
  EXPECT_EQ(factory.log.size(), 1u);
  SetLinkPort(nullptr);
}

}  // namespace
