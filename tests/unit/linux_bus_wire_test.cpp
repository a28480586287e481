// The linux backend's own marshalling (platform/linux/bus/client.h,
// bus/cache_items.h): calls built without libdbus must be what libdbus reads
// back, and the bulk reply read from its bytes must be what libdbus's
// iterator reads, for replies at the edges of the format; bytes cut short
// or garbled read as refused, never past their end.
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bus/client.h"
#include "bus/cache_items.h"

namespace {

using lnx::CacheItem;
using lnx::Ref;
using lnx::bus::Message;
using lnx::bus::Reader;

// What libdbus makes of bytes as received from a socket (validated).
Message received(const std::string& wire) {
  DBusError err;
  dbus_error_init(&err);
  DBusMessage* m = dbus_message_demarshal(wire.data(), static_cast<int>(wire.size()), &err);
  if (!m) ADD_FAILURE() << "libdbus refused the bytes: " << (err.message ? err.message : "");
  dbus_error_free(&err);
  return Message(m);
}

std::string marshalled(DBusMessage* m) {
  char* bytes = nullptr;
  int size = 0;
  EXPECT_TRUE(dbus_message_marshal(m, &bytes, &size));
  std::string out(bytes, static_cast<size_t>(size));
  dbus_free(bytes);
  return out;
}

TEST(LinuxBusWire, CallsBuiltHereReadBackThroughLibdbus) {
  Message call = Message::call(":1.42", "/org/a11y/atspi/accessible/17", "org.a11y.atspi.Text", "GetText");
  call.i32(-3).str("").str("ünïcödé ✓").u32(4000000000u).str(std::string(300, 'x'));
  ASSERT_TRUE(call);
  EXPECT_EQ(call.destination(), ":1.42");
  std::string wire = call.wire(0x40000007u);
  ASSERT_FALSE(wire.empty());
  Message back = received(wire);
  ASSERT_TRUE(back) << "libdbus refused the bytes";
  DBusMessage* m = back.get();
  EXPECT_EQ(dbus_message_get_type(m), DBUS_MESSAGE_TYPE_METHOD_CALL);
  EXPECT_EQ(dbus_message_get_serial(m), 0x40000007u);
  EXPECT_FALSE(dbus_message_get_no_reply(m));
  EXPECT_STREQ(dbus_message_get_destination(m), ":1.42");
  EXPECT_STREQ(dbus_message_get_path(m), "/org/a11y/atspi/accessible/17");
  EXPECT_STREQ(dbus_message_get_interface(m), "org.a11y.atspi.Text");
  EXPECT_STREQ(dbus_message_get_member(m), "GetText");
  EXPECT_STREQ(dbus_message_get_signature(m), "issus");
  Reader rd(back);
  EXPECT_EQ(rd.i32(), -3);
  EXPECT_EQ(rd.str(), "");
  EXPECT_EQ(rd.str(), "ünïcödé ✓");
  EXPECT_EQ(rd.u32(), 4000000000u);
  EXPECT_EQ(rd.str(), std::string(300, 'x'));
  EXPECT_TRUE(rd.atEnd());
  EXPECT_TRUE(rd.ok());

  // Made into a libdbus message (as structured arguments need), the same
  // call, and what is appended then goes after its arguments.
  Message same = Message::call(":1.42", "/a", "org.a11y.atspi.Text", "GetText");
  same.i32(7).str("é");
  dbus_bool_t yes = true;
  ASSERT_TRUE(dbus_message_iter_append_basic(same.appender(), DBUS_TYPE_BOOLEAN, &yes));
  same.u32(9);
  ASSERT_TRUE(same);
  EXPECT_TRUE(same.wire(1).empty());  // libdbus sends it now
  EXPECT_STREQ(dbus_message_get_signature(same.get()), "isbu");
  Reader again(same);
  EXPECT_EQ(again.i32(), 7);
  EXPECT_EQ(again.str(), "é");
  EXPECT_TRUE(again.boolean());
  EXPECT_EQ(again.u32(), 9u);
  EXPECT_TRUE(again.ok());

  // A call without arguments has no signature field.
  Message bare = received(Message::call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress").wire(2));
  ASSERT_TRUE(bare);
  EXPECT_STREQ(dbus_message_get_signature(bare.get()), "");
}

TEST(LinuxBusWire, CallsThatCannotBeSentAreRefused) {
  // What comes from an application (a bus name, a path) or a text.
  EXPECT_FALSE(Message::call("not a name", "/a", "org.a11y.atspi.Text", "GetText"));
  EXPECT_FALSE(Message::call(":1.2", "a/b", "org.a11y.atspi.Text", "GetText"));
  EXPECT_FALSE(Message::call(":1.2", "/a//b", "org.a11y.atspi.Text", "GetText"));
  EXPECT_FALSE(Message::call(":1.2", "/a", "no-dots", "GetText"));
  EXPECT_FALSE(Message::call(":1.2", "/a", "org.a11y.atspi.Text", "Get.Text"));
  EXPECT_FALSE(Message::call(":1.2", "/a", "org.a11y.atspi.Text", "GetText").str(std::string("a\0b", 3)));
  EXPECT_FALSE(Message::call(":1.2", "/a", "org.a11y.atspi.Text", "GetText").str("\xC3("));
  EXPECT_FALSE(Message::call(":1.2", "/a", "org.a11y.atspi.Text", "GetText").i32(1).str("\xFF"));
}

// ---- the bulk reply

struct Item {
  std::string bus, path, parentPath;
  int32_t index = 0, count = 0;
  std::vector<std::string> kids;  // the Qt 5 shape's child paths
  std::vector<std::string> ifaces;
  std::string name, description;
  uint32_t role = 0;
  std::vector<uint32_t> states;
};

void appendRef(DBusMessageIter* it, const std::string& bus, const std::string& path) {
  DBusMessageIter s;
  dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &s);
  const char* b = bus.c_str();
  const char* p = path.c_str();
  dbus_message_iter_append_basic(&s, DBUS_TYPE_STRING, &b);
  dbus_message_iter_append_basic(&s, DBUS_TYPE_OBJECT_PATH, &p);
  dbus_message_iter_close_container(it, &s);
}

// A reply of the GTK shape, or of the Qt 5 one (`listed`), as libdbus
// builds it and as it arrives (marshalled and read back).
Message reply(const std::vector<Item>& items, bool listed) {
  DBusMessage* m = dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN);
  dbus_message_set_reply_serial(m, 5);
  dbus_message_set_serial(m, 9);
  DBusMessageIter top, arr;
  dbus_message_iter_init_append(m, &top);
  dbus_message_iter_open_container(&top, DBUS_TYPE_ARRAY,
                                   listed ? "((so)(so)(so)a(so)assusau)" : "((so)(so)(so)iiassusau)", &arr);
  for (const Item& i : items) {
    DBusMessageIter st, sub;
    dbus_message_iter_open_container(&arr, DBUS_TYPE_STRUCT, nullptr, &st);
    appendRef(&st, i.bus, i.path);
    appendRef(&st, i.bus, "/org/a11y/atspi/accessible/root");
    appendRef(&st, i.bus, i.parentPath);
    if (listed) {
      dbus_message_iter_open_container(&st, DBUS_TYPE_ARRAY, "(so)", &sub);
      for (const std::string& k : i.kids) appendRef(&sub, i.bus, k);
      dbus_message_iter_close_container(&st, &sub);
    } else {
      dbus_message_iter_append_basic(&st, DBUS_TYPE_INT32, &i.index);
      dbus_message_iter_append_basic(&st, DBUS_TYPE_INT32, &i.count);
    }
    dbus_message_iter_open_container(&st, DBUS_TYPE_ARRAY, "s", &sub);
    for (const std::string& f : i.ifaces) {
      const char* v = f.c_str();
      dbus_message_iter_append_basic(&sub, DBUS_TYPE_STRING, &v);
    }
    dbus_message_iter_close_container(&st, &sub);
    const char* name = i.name.c_str();
    const char* description = i.description.c_str();
    dbus_message_iter_append_basic(&st, DBUS_TYPE_STRING, &name);
    dbus_message_iter_append_basic(&st, DBUS_TYPE_UINT32, &i.role);
    dbus_message_iter_append_basic(&st, DBUS_TYPE_STRING, &description);
    dbus_message_iter_open_container(&st, DBUS_TYPE_ARRAY, "u", &sub);
    for (uint32_t w : i.states) dbus_message_iter_append_basic(&sub, DBUS_TYPE_UINT32, &w);
    dbus_message_iter_close_container(&st, &sub);
    dbus_message_iter_close_container(&arr, &st);
  }
  dbus_message_iter_close_container(&top, &arr);
  std::string wire = marshalled(m);
  dbus_message_unref(m);
  return received(wire);
}

void expectSame(const std::vector<CacheItem>& a, const std::vector<CacheItem>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].object, b[i].object) << i;
    EXPECT_EQ(a[i].parent, b[i].parent) << i;
    EXPECT_EQ(a[i].index, b[i].index) << i;
    EXPECT_EQ(a[i].childCount, b[i].childCount) << i;
    EXPECT_EQ(a[i].childList, b[i].childList) << i;
    EXPECT_EQ(a[i].interfaces, b[i].interfaces) << i;
    EXPECT_EQ(a[i].name, b[i].name) << i;
    EXPECT_EQ(a[i].description, b[i].description) << i;
    EXPECT_EQ(a[i].role, b[i].role) << i;
    EXPECT_EQ(a[i].states, b[i].states) << i;
  }
}

std::vector<Item> trickyItems() {
  std::vector<Item> items;
  // Everything empty that may be: no interfaces, no state words, empty texts.
  items.push_back({":1.5", "/a", "/", 0, 0, {}, {}, "", "", 0, {}});
  // One state word, unknown and known interfaces, texts past the short-string size.
  items.push_back({":1.5", "/org/a11y/atspi/accessible/1", "/org/a11y/atspi/accessible/root", -1, 3,
                   {"/k1", "/k2"},
                   {"org.a11y.atspi.Accessible", "org.a11y.atspi.Nope", "org.a11y.atspi.Text", "Text",
                    "org.a11y.atspi.EditableTextX", "org.a11y.atspi.Collection"},
                   std::string(100, 'n'), "描述 ✓", 23, {0x80000001u}});
  // More state words than two (the third is not ours), a long path.
  items.push_back({":1.5", "/" + std::string(500, 'p'), "/a", 2147483647, -2147483647 - 1, {"/x"}, {"org.a11y.atspi.Value"},
                   "n", "d", 0xFFFFFFFFu, {1, 2, 3}});
  return items;
}

TEST(LinuxBusWire, BulkReplyReadFromItsBytesAsLibdbusReadsIt) {
  for (bool listed : {false, true}) {
    for (const std::vector<Item>& items : {std::vector<Item>{}, trickyItems()}) {
      Message r = reply(items, listed);
      ASSERT_TRUE(r);
      std::vector<CacheItem> fast, iterated;
      EXPECT_TRUE(lnx::parseCacheItems(r, &fast));
      EXPECT_TRUE(lnx::parseCacheItemsIterating(r, &iterated));
      ASSERT_EQ(fast.size(), items.size());
      expectSame(fast, iterated);
      if (items.empty()) continue;
      EXPECT_EQ(fast[1].interfaces, lnx::kIfaceAccessible | lnx::kIfaceText | lnx::kIfaceCollection);
      EXPECT_EQ(fast[1].states, 0x80000001u);
      EXPECT_EQ(fast[2].states, (uint64_t{2} << 32) | 1u);
      EXPECT_EQ(fast[2].role, 0xFFFFFFFFu);
      EXPECT_EQ(fast[1].childList.has_value(), listed);
      if (listed) EXPECT_EQ(fast[1].childList->at(1), (Ref{":1.5", "/k2"}));
      else EXPECT_EQ(fast[2].childCount, -2147483647 - 1);
    }
  }
}

// The GTK shape's item, marshalled by hand in the other byte order.
TEST(LinuxBusWire, BulkReplyInTheOtherByteOrder) {
  bool little = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
  auto put32 = [&](std::string& s, uint32_t v) {
    while (s.size() % 4) s += '\0';
    for (int i = 0; i < 4; ++i) s += static_cast<char>(little ? (v >> (24 - 8 * i)) & 0xFF : (v >> (8 * i)) & 0xFF);
  };
  auto pad8 = [](std::string& s) {
    while (s.size() % 8) s += '\0';
  };
  auto putStr = [&](std::string& s, const std::string& v) {
    put32(s, static_cast<uint32_t>(v.size()));
    s += v;
    s += '\0';
  };
  std::string body;
  put32(body, 0);  // the items' length, below
  pad8(body);
  size_t first = body.size();
  for (const char* path : {"/a", "/b"}) {
    pad8(body);
    for (int r = 0; r < 3; ++r) {
      pad8(body);
      putStr(body, ":1.9");
      putStr(body, r == 0 ? path : "/");
    }
    put32(body, 4);
    put32(body, 0);
    put32(body, 0);  // no interfaces
    putStr(body, "Name");
    put32(body, 7);
    putStr(body, "");
    put32(body, 8);  // two state words
    put32(body, 0x01020304u);
    put32(body, 0x0A0B0C0Du);
  }
  std::string length;
  put32(length, static_cast<uint32_t>(body.size() - first));
  body.replace(0, 4, length);
  const std::string sig = "a((so)(so)(so)iiassusau)";
  std::string h;
  h += little ? 'B' : 'l';
  h += '\2';
  h += '\0';
  h += '\1';
  put32(h, static_cast<uint32_t>(body.size()));
  put32(h, 3);
  std::string fields;
  fields += std::string("\5\1u\0", 4);
  put32(fields, 1);
  pad8(fields);
  fields += std::string("\10\1g\0", 4);
  fields += static_cast<char>(sig.size());
  fields += sig;
  fields += '\0';
  put32(h, static_cast<uint32_t>(fields.size()));
  h += fields;
  pad8(h);
  std::string wire = h + body;
  Message r = received(wire);
  ASSERT_TRUE(r) << "libdbus refused the hand-made reply";
  std::vector<CacheItem> fast, iterated;
  EXPECT_TRUE(lnx::parseCacheItems(r, &fast));
  EXPECT_TRUE(lnx::parseCacheItemsIterating(r, &iterated));
  ASSERT_EQ(fast.size(), 2u);
  expectSame(fast, iterated);
  EXPECT_EQ(fast[1].object, (Ref{":1.9", "/b"}));
  EXPECT_EQ(fast[0].index, 4);
  EXPECT_EQ(fast[0].role, 7u);
  EXPECT_EQ(fast[0].states, (uint64_t{0x0A0B0C0Du} << 32) | 0x01020304u);
}

// Bytes libdbus never checked: every cut of a good reply, and every byte of
// it changed, read as refused or as fewer items, never past the end.
TEST(LinuxBusWire, BulkBytesCutShortOrGarbled) {
  for (bool listed : {false, true}) {
    Message r = reply(trickyItems(), listed);
    ASSERT_TRUE(r);
    std::string wire = marshalled(r.get());
    std::vector<CacheItem> whole;
    ASSERT_TRUE(lnx::parseMarshalledCacheItems(reinterpret_cast<const unsigned char*>(wire.data()), wire.size(),
                                               listed, &whole));
    EXPECT_EQ(whole.size(), 3u);
    // The other shape's reader refuses it.
    std::vector<CacheItem> other;
    EXPECT_FALSE(lnx::parseMarshalledCacheItems(reinterpret_cast<const unsigned char*>(wire.data()), wire.size(),
                                                !listed, &other));
    uint32_t bodyLength = 0;
    std::memcpy(&bodyLength, wire.data() + 4, 4);  // this machine's order: libdbus marshalled it
    size_t bodyStart = wire.size() - bodyLength;
    for (size_t cut = 0; cut < wire.size(); ++cut) {
      // A copy of exactly `cut` bytes, so that a read past it is a fault the
      // sanitizers see; past the header, the header says the body is that short.
      std::vector<unsigned char> bytes(wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(cut));
      for (bool consistent : {false, true}) {
        if (consistent && cut < bodyStart) continue;
        if (consistent) {
          uint32_t shorter = static_cast<uint32_t>(cut - bodyStart);
          std::memcpy(bytes.data() + 4, &shorter, 4);
        }
        std::vector<CacheItem> items;
        EXPECT_FALSE(lnx::parseMarshalledCacheItems(bytes.data(), bytes.size(), listed, &items)) << cut;
        EXPECT_LT(items.size(), 3u);
      }
    }
    for (size_t at = 0; at < wire.size(); ++at)
      for (unsigned char b : {0x00, 0x7F, 0xFF}) {
        std::vector<unsigned char> bytes(wire.begin(), wire.end());
        bytes[at] = b;
        std::vector<CacheItem> items;
        lnx::parseMarshalledCacheItems(bytes.data(), bytes.size(), listed, &items);
        EXPECT_LE(items.size(), 3u);
      }
  }
}

}  // namespace
