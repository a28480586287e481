/* The input cases' driver: makes input on the headless desktop's X server
 * the way the cases need it, and reports the keys held.
 *
 *   xdrive hwkey KEYSYM down|up|tap  a key on the server's own keyboard (not an
 *                                    XTEST device): input that looks like hardware
 *   xdrive key KEYSYM [down|up|tap]  a key through XTest (default: tap)
 *   xdrive move X Y                  the pointer to X,Y through XTest
 *   xdrive button N                  a press and release of button N through XTest
 *   xdrive hwbutton N                the same on the server's own pointer device
 *   xdrive held                      the keysyms of the keys held down, one a line
 *
 * Exit status 2 on a usage error or when the display or a device is missing. */
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static Display *dpy;

static int die(const char *what) {
  fprintf(stderr, "xdrive: %s\n", what);
  return 2;
}

/* The first enabled slave device of a use that is not an XTEST device. */
static XDevice *hardware_device(int use) {
  Atom xtest = XInternAtom(dpy, "XTEST Device", False);
  int n = 0;
  XIDeviceInfo *devices = XIQueryDevice(dpy, XIAllDevices, &n);
  XDevice *found = NULL;
  for (int i = 0; i < n && !found; ++i) {
    if (devices[i].use != use || !devices[i].enabled) continue;
    int np = 0, is_xtest = 0;
    Atom *props = XIListProperties(dpy, devices[i].deviceid, &np);
    for (int j = 0; j < np; ++j) is_xtest |= props[j] == xtest;
    if (props) XFree(props);
    if (!is_xtest) found = XOpenDevice(dpy, (XID)devices[i].deviceid);
  }
  XIFreeDeviceInfo(devices);
  return found;
}

static KeyCode keycode(const char *name) {
  KeySym sym = XStringToKeysym(name);
  return sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
}

int main(int argc, char **argv) {
  if (argc < 2) return die("usage: xdrive hwkey|key|move|button|hwbutton|held ...");
  dpy = XOpenDisplay(NULL);
  if (!dpy) return die("cannot open the display");
  int major = 2, minor = 2;
  if (XIQueryVersion(dpy, &major, &minor) != Success) return die("no XInput 2");
  const char *cmd = argv[1];
  if (!strcmp(cmd, "hwkey") && argc == 4) {
    KeyCode kc = keycode(argv[2]);
    XDevice *dev = hardware_device(XISlaveKeyboard);
    if (!kc || !dev) return die("no such key or no keyboard device");
    if (strcmp(argv[3], "up")) XTestFakeDeviceKeyEvent(dpy, dev, kc, True, NULL, 0, CurrentTime);
    if (strcmp(argv[3], "down")) XTestFakeDeviceKeyEvent(dpy, dev, kc, False, NULL, 0, CurrentTime);
  } else if (!strcmp(cmd, "key") && (argc == 3 || argc == 4)) {
    KeyCode kc = keycode(argv[2]);
    const char *how = argc == 4 ? argv[3] : "tap";
    if (!kc) return die("no such key");
    if (strcmp(how, "up")) XTestFakeKeyEvent(dpy, kc, True, CurrentTime);
    if (strcmp(how, "down")) XTestFakeKeyEvent(dpy, kc, False, CurrentTime);
  } else if (!strcmp(cmd, "move") && argc == 4) {
    XTestFakeMotionEvent(dpy, -1, atoi(argv[2]), atoi(argv[3]), CurrentTime);
  } else if (!strcmp(cmd, "button") && argc == 3) {
    XTestFakeButtonEvent(dpy, (unsigned)atoi(argv[2]), True, CurrentTime);
    XTestFakeButtonEvent(dpy, (unsigned)atoi(argv[2]), False, CurrentTime);
  } else if (!strcmp(cmd, "hwbutton") && argc == 3) {
    XDevice *dev = hardware_device(XISlavePointer);
    if (!dev) return die("no pointer device");
    XTestFakeDeviceButtonEvent(dpy, dev, (unsigned)atoi(argv[2]), True, NULL, 0, CurrentTime);
    XTestFakeDeviceButtonEvent(dpy, dev, (unsigned)atoi(argv[2]), False, NULL, 0, CurrentTime);
  } else if (!strcmp(cmd, "held") && argc == 2) {
    char keys[32];
    XQueryKeymap(dpy, keys);
    for (int kc = 8; kc < 256; ++kc)
      if ((keys[kc / 8] >> (kc % 8)) & 1) {
        const char *name = XKeysymToString(XkbKeycodeToKeysym(dpy, (KeyCode)kc, 0, 0));
        printf("%s\n", name ? name : "?");
      }
  } else {
    return die("bad arguments");
  }
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return 0;
}
