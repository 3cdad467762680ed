/*
 * Holds the single set of service pointers the program calls through; guards save it whole and put
 * it back, so nested guards must end in reverse order.
 */
#include "platform/host.h"

namespace lumivale {

namespace {

QServices& Installed() {
  // Filled on first use, so the order in which static objects are built does not matter.
  static QServices services = DefaultServices();
  return services;
}

// Base with every service that Top names replaced by Top's.
QServices Overlay(const QServices& base, const QServices& top) {
  QServices s = base;
  if (top.Clock) s.Clock = top.Clock;
  if (top.Files) s.Files = top.Files;
  if (top.System) s.System = top.System;
  if (top.Windows) s.Windows = top.Windows;
  if (top.Surface) s.Surface = top.Surface;
  if (top.Text) s.Text = top.Text;
  if (top.Dialogs) s.Dialogs = top.Dialogs;
  if (top.Pictures) s.Pictures = top.Pictures;
  return s;
}

} // namespace

const QServices& Host() {
  return Installed();
}

QUseHost::QUseHost(QHost& host) : QUseHost(host.Services()) {}

QUseHost::QUseHost(const QServices& services) : FPrevious(Installed()) {
  // Built over the saved set, so nested guards add up: a set naming only Files leaves the other
  // seven pointers alone.
  Installed() = Overlay(FPrevious, services);
}

QUseHost::~QUseHost() {
  Installed() = FPrevious;
}

void SetHost(QHost* host) {
  // Starts from the defaults, not the installed set, so a second call drops what the first host
  // brought.
  Installed() = host ? Overlay(DefaultServices(), host->Services()) : DefaultServices();
}

} // namespace lumivale
