/*
 * Runs one compositor session for the whole test program and drives a synthetic pointer on it. A
 * global test environment starts the session, connects the pointer, then opens the backend and
 * installs it as the host. The accessors hand out these shared objects, so they are of use only
 * once that setup has run. The pointer has a Wayland connection of its own, separate from the
 * backend's.
 */
#include "wayland/wayland_fixture.h"

#include <wayland-client.h>
#include <wlr-virtual-pointer-unstable-v1-client.h>

#include <cstring>

namespace lumivale::testing {

namespace {

class QSwayEnvironment : public ::testing::Environment {
public:
  QSwaySession Session;
  QVirtualPointer Pointer;
  QWaylandHost Host;

  void SetUp() override {
    ASSERT_TRUE(Session.Start(ScreenW, ScreenH)) << Session.Failure();
    ExportSession(Session);
    // The seat has a pointer before the backend comes, as a desktop's has.
    ASSERT_TRUE(Pointer.Connect(Session.Socket())) << "no virtual pointer";
    ASSERT_TRUE(Host.Open(Session.Socket().c_str())) << "cannot connect to " << Session.Socket();
    SetHost(&Host);
    // As during a show: the compositor draws the pointer into the
    // screenshots otherwise.
    Host.ShowCursor(false);
  }

  void TearDown() override {
    // Uninstalled before it is closed, so the installed host is never a closed one; the compositor
    // stops last, after its client has left.
    SetHost(nullptr);
    Host.Close();
    Session.Stop();
  }
};

// Registered during static initialisation, before the tests run; googletest owns the object and
// deletes it.
QSwayEnvironment* environment =
    static_cast<QSwayEnvironment*>(::testing::AddGlobalTestEnvironment(new QSwayEnvironment));

} // namespace

QSwaySession& TestSession() {
  return environment->Session;
}

QWaylandHost& TestHost() {
  return environment->Host;
}

QVirtualPointer& TestPointer() {
  return environment->Pointer;
}

QScreenshot Shot(const std::string& output) {
  TestHost().Sync();
  QScreenshot shot;
  EXPECT_TRUE(TestSession().Screenshot(shot, output)) << "grim took no screenshot";
  return shot;
}

// --- the virtual pointer --------------------------------------------------------

struct QVirtualPointer::QState {
  wl_display* Display = nullptr;
  wl_registry* Registry = nullptr;
  zwlr_virtual_pointer_manager_v1* Manager = nullptr;
  zwlr_virtual_pointer_v1* Pointer = nullptr;
  uint32_t Time = 0;
};

namespace {
// Runs inside Connect's first round trip, once per global announced; data is the address of the
// state's Manager, which stays null if the protocol is missing.
void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* s = static_cast<zwlr_virtual_pointer_manager_v1**>(data);
  if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    *s = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener Listener = {OnGlobal, OnGlobalRemove};
} // namespace

// Proxies go before the display they belong to; the null checks cover a Connect that stopped
// halfway.
QVirtualPointer::~QVirtualPointer() {
  if (!S) return;
  if (S->Pointer) zwlr_virtual_pointer_v1_destroy(S->Pointer);
  if (S->Manager) zwlr_virtual_pointer_manager_v1_destroy(S->Manager);
  if (S->Registry) wl_registry_destroy(S->Registry);
  if (S->Display) wl_display_disconnect(S->Display);
  delete S;
}

bool QVirtualPointer::Connect(const std::string& socket) {
  S = new QState;
  S->Display = wl_display_connect(socket.c_str());
  if (!S->Display) return false;
  S->Registry = wl_display_get_registry(S->Display);
  wl_registry_add_listener(S->Registry, &Listener, &S->Manager);
  wl_display_roundtrip(S->Display);
  if (!S->Manager) return false;
  S->Pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(S->Manager, nullptr);
  return wl_display_roundtrip(S->Display) >= 0;
}

// Move(300, 40, 6) sends six motions of 50 by about 6.67, each rounded to 1/256 of a unit. With
// zero steps only the round trip happens.
bool QVirtualPointer::Move(double dx, double dy, int steps) {
  if (!S || !S->Pointer) return false;
  for (int i = 0; i < steps; ++i) {
    // Timestamps are in milliseconds and keep rising across calls.
    S->Time += 10;
    zwlr_virtual_pointer_v1_motion(S->Pointer, S->Time, wl_fixed_from_double(dx / steps),
                                   wl_fixed_from_double(dy / steps));
    zwlr_virtual_pointer_v1_frame(S->Pointer);
  }
  return wl_display_roundtrip(S->Display) >= 0;
}

} // namespace lumivale::testing
