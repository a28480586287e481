// The desktop services' calls (platform/linux/bus/desktop_calls.h): each call
// goes where its service answers, and each decoder reads hand-built replies
// as the service sends them, and refuses an error or a reply of another
// shape rather than read a value out of it.
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "bus/desktop_calls.h"

namespace {

namespace desktop = lnx::desktop;
using lnx::bus::Message;
using lnx::bus::Outcome;
using lnx::bus::Reply;

// A method return whose arguments `fill` appends.
Reply replyOf(const std::function<void(DBusMessageIter*)>& fill) {
  // The message answers no real call and never crosses a bus: the decoders take it straight from
  // here. fill must have closed each container it opened by the time it returns.
  DBusMessage* m = dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN);
  DBusMessageIter it;
  dbus_message_iter_init_append(m, &it);
  fill(&it);
  Reply r;
  r.outcome = Outcome::ok;
  r.message = Message(m);
  return r;
}

// v is the address of the value, not the value, as libdbus wants it; for strings that means the
// address of the char pointer, hence &s in str. ASSERT_TRUE needs a void function and leaves only
// this one, so after a failed append the caller still goes on building.
void basic(DBusMessageIter* it, int type, const void* v) { ASSERT_TRUE(dbus_message_iter_append_basic(it, type, v)); }
void str(DBusMessageIter* it, const char* s) { basic(it, DBUS_TYPE_STRING, &s); }
void boolean(DBusMessageIter* it, bool b) {
  // dbus_bool_t is 32 bits wide and libdbus reads that many through the pointer, so the one-byte
  // bool has to be widened first.
  dbus_bool_t v = b;
  basic(it, DBUS_TYPE_BOOLEAN, &v);
}

// One entry of an a{sv} whose value `value` appends, its type `sig`.
void entry(DBusMessageIter* dict, const char* key, const char* sig,
           const std::function<void(DBusMessageIter*)>& value) {
  // A dict entry holds the key and then a variant with the value, so two containers are opened,
  // and closed again innermost first. The variant needs sig up front, since its type is written
  // before its content, and value must append exactly one value of that type. A dict entry takes
  // no signature, hence nullptr.
  DBusMessageIter e, v;
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
  str(&e, key);
  dbus_message_iter_open_container(&e, DBUS_TYPE_VARIANT, sig, &v);
  value(&v);
  dbus_message_iter_close_container(&e, &v);
  dbus_message_iter_close_container(dict, &e);
}

// With no element to show it, the element type comes from elementSig alone: "{sv}" yields an empty
// a{sv}. It becomes part of the message signature, so a decoder can still tell this array from one
// of another type.
void emptyArray(DBusMessageIter* it, const char* elementSig) {
  DBusMessageIter a;
  dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, elementSig, &a);
  dbus_message_iter_close_container(it, &a);
}

// No message is set, so the outcome is all a decoder has to go on; it must look at that before it
// reads any argument.
Reply failed(Outcome o) {
  Reply r;
  r.outcome = o;
  return r;
}

TEST(LinuxDesktopCalls, EachCallGoesToItsService) {
  struct Case {
    Message call;
    const char *dest, *path, *iface, *member, *signature;
  } cases[] = {
      {desktop::nameHasOwnerCall("org.kde.KWin"), "org.freedesktop.DBus", "/org/freedesktop/DBus",
       "org.freedesktop.DBus", "NameHasOwner", "s"},
      {desktop::displayStateCall(), "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
       "org.gnome.Mutter.DisplayConfig", "GetCurrentState", ""},
      {desktop::idletimeCall(), "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
       "org.gnome.Mutter.IdleMonitor", "GetIdletime", ""},
      {desktop::sessionCall("auto"), "org.freedesktop.login1", "/org/freedesktop/login1",
       "org.freedesktop.login1.Manager", "GetSession", "s"},
      {desktop::sessionPropertiesCall("/org/freedesktop/login1/session/_37"), "org.freedesktop.login1",
       "/org/freedesktop/login1/session/_37", "org.freedesktop.DBus.Properties", "GetAll", "s"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.call) << c.member;
    DBusMessage* m = c.call.get();
    EXPECT_STREQ(dbus_message_get_destination(m), c.dest);
    EXPECT_STREQ(dbus_message_get_path(m), c.path);
    EXPECT_STREQ(dbus_message_get_interface(m), c.iface);
    EXPECT_STREQ(dbus_message_get_member(m), c.member);
    // libdbus gives an empty string, not null, for a message without arguments, so "" in the table
    // also checks that nothing was appended.
    EXPECT_STREQ(dbus_message_get_signature(m), c.signature);
  }
  // The signature "s" above says only that one string is sent. Reading it back checks which:
  // GetAll has to name the session interface to get that interface's properties.
  lnx::bus::Reader rd(desktop::sessionPropertiesCall("/s"));
  EXPECT_EQ(rd.str(), "org.freedesktop.login1.Session");
}

// GetCurrentState's (u a((ssss)a(siiddada{sv})a{sv}) a(iiduba(ssss)a{sv}) a{sv}).
Reply displayState(const std::vector<desktop::LogicalMonitor>& monitors) {
  return replyOf([&](DBusMessageIter* it) {
    uint32_t serial = 9;
    basic(it, DBUS_TYPE_UINT32, &serial);
    // The physical monitors are left empty, but the array must be there with its full type, since
    // the logical ones come after it.
    emptyArray(it, "((ssss)a(siiddada{sv})a{sv})");
    DBusMessageIter logical;
    dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "(iiduba(ssss)a{sv})", &logical);
    for (const desktop::LogicalMonitor& lm : monitors) {
      DBusMessageIter s, outputs, one;
      dbus_message_iter_open_container(&logical, DBUS_TYPE_STRUCT, nullptr, &s);
      // The fields are handed over by address, so their C++ types must be as wide as the D-Bus
      // types named: 32 bits for x, y and transform, 64 for scale. primary goes through boolean to
      // be widened.
      basic(&s, DBUS_TYPE_INT32, &lm.x);
      basic(&s, DBUS_TYPE_INT32, &lm.y);
      basic(&s, DBUS_TYPE_DOUBLE, &lm.scale);
      basic(&s, DBUS_TYPE_UINT32, &lm.transform);
      boolean(&s, lm.primary);
      dbus_message_iter_open_container(&s, DBUS_TYPE_ARRAY, "(ssss)", &outputs);
      dbus_message_iter_open_container(&outputs, DBUS_TYPE_STRUCT, nullptr, &one);
      for (const char* f : {"HDMI-1", "MetaProducts Inc.", "MetaMonitor", "0x1234"}) str(&one, f);
      dbus_message_iter_close_container(&outputs, &one);
      dbus_message_iter_close_container(&s, &outputs);
      emptyArray(&s, "{sv}");
      dbus_message_iter_close_container(&logical, &s);
    }
    dbus_message_iter_close_container(it, &logical);
    emptyArray(it, "{sv}");
  });
}

TEST(LinuxDesktopCalls, MutterReplies) {
  // The second monitor differs from the first in each field, with a negative y and a fractional
  // scale, so swapped, unsigned or rounded fields would show, as would a wrong order.
  auto got = desktop::displayStateReply(displayState({{0, 0, 1.0, 0, false}, {1920, -200, 1.5, 1, true}}));
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].x, 0);
  EXPECT_FALSE((*got)[0].primary);
  EXPECT_EQ((*got)[1].x, 1920);
  EXPECT_EQ((*got)[1].y, -200);
  EXPECT_DOUBLE_EQ((*got)[1].scale, 1.5);
  EXPECT_EQ((*got)[1].transform, 1u);
  EXPECT_TRUE((*got)[1].primary);

  // No logical monitors is a valid answer, an empty list, and must be told apart from a refusal,
  // which gives no list at all.
  auto none = desktop::displayStateReply(displayState({}));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // Another shape: the logical monitors missing after the monitors.
  EXPECT_FALSE(desktop::displayStateReply(replyOf([](DBusMessageIter* it) {
    uint32_t serial = 9;
    basic(it, DBUS_TYPE_UINT32, &serial);
    emptyArray(it, "((ssss)a(siiddada{sv})a{sv})");
  })));
  EXPECT_FALSE(desktop::displayStateReply(failed(Outcome::missing)));

  uint64_t ms = 4200;
  EXPECT_EQ(desktop::idletimeReply(replyOf([&](DBusMessageIter* it) { basic(it, DBUS_TYPE_UINT64, &ms); })), 4200u);
  // The number is the same 4200, but as a uint32 instead of the uint64 expected; the decoder goes
  // by the argument's type and does not widen it.
  uint32_t narrow = 4200;
  EXPECT_FALSE(desktop::idletimeReply(replyOf([&](DBusMessageIter* it) { basic(it, DBUS_TYPE_UINT32, &narrow); })));
  EXPECT_FALSE(desktop::idletimeReply(replyOf([](DBusMessageIter*) {})));
  EXPECT_FALSE(desktop::idletimeReply(failed(Outcome::timeout)));
}

TEST(LinuxDesktopCalls, NameHasOwnerReplies) {
  EXPECT_EQ(desktop::nameHasOwnerReply(replyOf([](DBusMessageIter* it) { boolean(it, true); })), true);
  EXPECT_EQ(desktop::nameHasOwnerReply(replyOf([](DBusMessageIter* it) { boolean(it, false); })), false);
  EXPECT_FALSE(desktop::nameHasOwnerReply(replyOf([](DBusMessageIter* it) { str(it, "true"); })));
  EXPECT_FALSE(desktop::nameHasOwnerReply(failed(Outcome::gone)));
}

TEST(LinuxDesktopCalls, LogindReplies) {
  const char* path = "/org/freedesktop/login1/session/_37";
  EXPECT_EQ(desktop::sessionReply(replyOf([&](DBusMessageIter* it) { basic(it, DBUS_TYPE_OBJECT_PATH, &path); })),
            path);
  // A string is not an object path.
  EXPECT_FALSE(desktop::sessionReply(replyOf([&](DBusMessageIter* it) { str(it, path); })));
  EXPECT_FALSE(desktop::sessionReply(failed(Outcome::failed)));

  // Builds a GetAll reply; without withIdle the two idle properties are absent rather than false
  // or zero, so the decoder's own defaults show.
  auto properties = [](bool withIdle) {
    return replyOf([withIdle](DBusMessageIter* it) {
      DBusMessageIter dict;
      dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "{sv}", &dict);
      entry(&dict, "Id", "s", [](DBusMessageIter* v) { str(v, "7"); });
      entry(&dict, "Name", "s", [](DBusMessageIter* v) { str(v, "alice"); });
      entry(&dict, "User", "(uo)", [](DBusMessageIter* v) {
        DBusMessageIter s;
        dbus_message_iter_open_container(v, DBUS_TYPE_STRUCT, nullptr, &s);
        uint32_t uid = 1000;
        const char* user = "/org/freedesktop/login1/user/_1000";
        basic(&s, DBUS_TYPE_UINT32, &uid);
        basic(&s, DBUS_TYPE_OBJECT_PATH, &user);
        dbus_message_iter_close_container(v, &s);
      });
      entry(&dict, "Active", "b", [](DBusMessageIter* v) { boolean(v, true); });
      // A property in another type than logind's is passed over.
      entry(&dict, "Remote", "s", [](DBusMessageIter* v) { str(v, "yes"); });
      entry(&dict, "LockedHint", "b", [](DBusMessageIter* v) { boolean(v, true); });
      // Nothing is expected of Seat. It stands before the idle properties, so the decoder must get
      // past a struct and still read what follows.
      entry(&dict, "Seat", "(so)", [](DBusMessageIter* v) {
        DBusMessageIter s;
        const char* seat = "/org/freedesktop/login1/seat/seat0";
        dbus_message_iter_open_container(v, DBUS_TYPE_STRUCT, nullptr, &s);
        str(&s, "seat0");
        basic(&s, DBUS_TYPE_OBJECT_PATH, &seat);
        dbus_message_iter_close_container(v, &s);
      });
      if (withIdle) {
        entry(&dict, "IdleHint", "b", [](DBusMessageIter* v) { boolean(v, true); });
        entry(&dict, "IdleSinceHint", "t", [](DBusMessageIter* v) {
          uint64_t since = 1767400000123456ull;
          basic(v, DBUS_TYPE_UINT64, &since);
        });
      }
      dbus_message_iter_close_container(it, &dict);
    });
  };
  auto s = desktop::sessionPropertiesReply(properties(true));
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->active);
  // Remote arrived as the string "yes", so the field stays false; the wrong type spoils neither
  // the reply nor the properties after it.
  EXPECT_FALSE(s->remote);
  EXPECT_TRUE(s->locked);
  EXPECT_EQ(s->name, "alice");
  EXPECT_EQ(s->id, "7");
  EXPECT_EQ(s->uid, 1000);
  EXPECT_EQ(s->idleHint, true);
  EXPECT_EQ(s->idleSinceUs, 1767400000123456ull);

  auto quiet = desktop::sessionPropertiesReply(properties(false));
  ASSERT_TRUE(quiet);
  EXPECT_FALSE(quiet->idleHint);
  EXPECT_EQ(quiet->idleSinceUs, 0u);

  auto empty = desktop::sessionPropertiesReply(replyOf([](DBusMessageIter* it) { emptyArray(it, "{sv}"); }));
  // An empty dictionary has the right type, so it decodes, with nothing set. The bare string below
  // is not a dictionary and is refused.
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->active);
  EXPECT_FALSE(empty->name);
  EXPECT_FALSE(empty->uid);
  EXPECT_FALSE(desktop::sessionPropertiesReply(replyOf([](DBusMessageIter* it) { str(it, "Active"); })));
  EXPECT_FALSE(desktop::sessionPropertiesReply(failed(Outcome::missing)));
}

}  // namespace
