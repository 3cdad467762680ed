// The dialogs on the desktop: a QDialog's controls become FLTK widgets at
// their positions, on the connection the rest of the backend uses. The
// widgets only show the dialog's data and report the user's actions; the
// data (captions, positions, check marks) stays the program's, and is copied
// back into the widgets after every handler has run.
#include "platform/desktop/x11/x11_internal.h"
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace lumivale {

namespace {

Fl_Font FontOf(const QFont& f) {
  return f.Bold ? FL_HELVETICA_BOLD : FL_HELVETICA;
}

// A negative height is the character height, which is the toolkit's font
// size; a positive one is the cell height, of which the character takes
// about four fifths.
Fl_Fontsize SizeOf(const QFont& f) {
  if (f.Height < 0) return Fl_Fontsize(std::min(-f.Height, 400));
  if (f.Height > 0) return Fl_Fontsize(std::max(1, std::min(f.Height, 500) * 4 / 5));
  return 11;
}

Fl_Color ColorOf(uint32_t bgr) {
  return fl_rgb_color(uint8_t(bgr), uint8_t(bgr >> 8), uint8_t(bgr >> 16));
}

// The text as the toolkit draws it literally: CR LF line ends become LF.
std::string Plain(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

// A button or check box caption: "&" marks the accelerator, "&&" is a plain
// "&"; the toolkit reads "&" the same way, and "@" must be doubled so that
// it is not taken for a symbol.
std::string Accel(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '@') out += '@';
    out += c;
  }
  return out;
}

// The caption without accelerator marks, for captions drawn here.
std::string StripAccel(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// A list item's text as the toolkit's menus take it literally: "/" and "\\"
// are escaped, as is a leading "_" (a divider), and "&" and "@" (a
// shortcut, a symbol) are doubled.
std::string MenuText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '/' || c == '\\' || (c == '_' && out.empty())) out += '\\';
    if (c == '&' || c == '@') out += c;
    out += c;
  }
  return out;
}

// Text shortened in its middle, at character boundaries, to at most Width
// pixels in the current font: the start and, longer, the end stay, with
// "..." between them. Text that fits stays whole.
std::string Shortened(const std::string& text, int width) {
  if (fl_width(text.c_str(), int(text.size())) <= width) return text;
  std::vector<size_t> starts; // where each character starts
  for (size_t i = 0; i < text.size(); ++i)
    if ((uint8_t(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(text.size());
  const size_t chars = starts.size() - 1;
  for (size_t keep = chars; keep-- > 0;) {
    const size_t head = keep / 3, tail = keep - head;
    std::string t = text.substr(0, starts[head]) + "..." + text.substr(starts[chars - tail]);
    if (fl_width(t.c_str(), int(t.size())) <= width) return t;
  }
  return "...";
}

struct QDialogContext;

// What every widget knows of the control it shows.
struct QBinding {
  QDialogContext* Context = nullptr;
  std::string Name;
};

struct QDialogContext {
  QDialog* Dialog = nullptr;
  bool Closed = false;
  Fl_Double_Window* Window = nullptr;
  std::vector<std::pair<Fl_Widget*, std::unique_ptr<QBinding>>> Widgets;
  std::string Caption;
  void Sync();
};

QControl* ControlOf(Fl_Widget* w) {
  auto* b = static_cast<QBinding*>(w->user_data());
  return b ? FindControl(*b->Context->Dialog, b->Name) : nullptr;
}

QDialogContext* ContextOf(Fl_Widget* w) {
  auto* b = static_cast<QBinding*>(w->user_data());
  return b ? b->Context : nullptr;
}

void Click(Fl_Widget* w, void*) {
  QDialogContext* ctx = ContextOf(w);
  QControl* c = ControlOf(w);
  if (!ctx || !c) return;
  // A check box has toggled itself on the screen; the data toggles in
  // ClickControl, and Sync shows the result.
  ClickControl(*ctx->Dialog, *c);
  ctx->Sync();
}

// --- controls ----------------------------------------------------------------

class QxGroupBox : public Fl_Group {
public:
  QxGroupBox(int x, int y, int w, int h) : Fl_Group(x, y, w, h) {}
  std::string Text;
  QFont Font;
  Fl_Color Back = FL_BACKGROUND_COLOR;
  void draw() override {
    fl_color(Back);
    fl_rectf(x(), y(), w(), h());
    fl_font(FontOf(Font), SizeOf(Font));
    int top = y() + fl_height() / 2;
    // An etched frame: a dark line with a light one inside it.
    fl_color(fl_rgb_color(160, 160, 160));
    fl_rect(x(), top, w() - 1, h() - (top - y()) - 1);
    fl_color(FL_WHITE);
    fl_rect(x() + 1, top + 1, w() - 1, h() - (top - y()) - 1);
    if (!Text.empty()) {
      std::string t = StripAccel(Text);
      int tw = int(std::ceil(fl_width(t.c_str())));
      fl_color(Back);
      fl_rectf(x() + 6, y(), tw + 4, fl_height());
      fl_color(ColorOf(Font.Color));
      fl_draw(t.c_str(), x() + 8, y() + fl_height() - fl_descent());
    }
    draw_children();
  }
};

class QxLabel : public Fl_Widget {
public:
  QxLabel(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
  std::string Text;
  QFont Font;
  bool Wrap = false;
  bool Hand = false;
  Fl_Color Back = FL_BACKGROUND_COLOR;
  void draw() override {
    fl_color(Back);
    fl_rectf(x(), y(), w(), h());
    fl_font(FontOf(Font), SizeOf(Font));
    fl_color(ColorOf(Font.Color));
    std::string t = Plain(Text);
    // Drawn without symbol or accelerator interpretation: the text appears
    // exactly as the program gave it.
    Fl_Align align = FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE;
    if (Wrap) align |= FL_ALIGN_WRAP;
    fl_draw(t.c_str(), x(), y(), w() + 2, h(), align, nullptr, 0);
    if (Font.Underline && !Wrap) {
      int lineY = y() + fl_height() - fl_descent() + 1;
      fl_line(x(), lineY, x() + int(fl_width(t.c_str())), lineY);
    }
  }
  int handle(int event) override {
    switch (event) {
    case FL_ENTER:
      if (Hand && window()) window()->cursor(FL_CURSOR_HAND);
      return 1;
    case FL_LEAVE:
      if (Hand && window()) window()->cursor(FL_CURSOR_DEFAULT);
      return 1;
    case FL_PUSH:
      return 1;
    case FL_RELEASE:
      if (Fl::event_inside(this)) do_callback();
      return 1;
    default:
      return Fl_Widget::handle(event);
    }
  }
};

class QxPanel : public Fl_Widget {
public:
  QxPanel(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
  std::string Text;
  QFont Font;
  bool Border = false;
  bool Path = false; // drawn from the left, shortened in its middle
  Fl_Color Back = FL_BACKGROUND_COLOR;
  void draw() override {
    fl_color(Back);
    fl_rectf(x(), y(), w(), h());
    if (Border) {
      fl_color(fl_rgb_color(100, 100, 100));
      fl_rect(x(), y(), w(), h());
    }
    fl_font(FontOf(Font), SizeOf(Font));
    fl_color(ColorOf(Font.Color));
    std::string t = Plain(Text);
    if (Path) {
      t = Shortened(t, w() - 8);
      fl_push_clip(x() + 1, y() + 1, w() - 2, h() - 2);
      fl_draw(t.c_str(), x() + 4, y(), w() - 8, h(), FL_ALIGN_LEFT | FL_ALIGN_INSIDE, nullptr, 0);
      fl_pop_clip();
      return;
    }
    fl_draw(t.c_str(), x(), y(), w(), h(), FL_ALIGN_CENTER, nullptr, 0);
  }
};

enum class QGlyph { None, Ok, Cancel };

class QxButton : public Fl_Button {
public:
  QxButton(int x, int y, int w, int h) : Fl_Button(x, y, w, h) {}
  std::string Text;
  QFont Font;
  QGlyph Glyph = QGlyph::None;
  bool IsDefault = false;
  // The button Enter presses carries a dark outline: the focused button,
  // else the default one.
  bool Outlined() const {
    Fl_Widget* focus = Fl::focus();
    const bool buttonFocused =
        focus && window() && window()->contains(focus) && dynamic_cast<QxButton*>(focus);
    return buttonFocused ? focus == this : IsDefault;
  }
  int handle(int event) override {
    const int used = Fl_Button::handle(event);
    // The outline moves with the focus: every button may change.
    if ((event == FL_FOCUS || event == FL_UNFOCUS) && window()) window()->redraw();
    return used;
  }
  void draw() override {
    bool down = value() != 0;
    int X = x(), Y = y(), W = w(), H = h();
    if (Outlined()) {
      fl_color(FL_BLACK);
      fl_rect(X, Y, W, H);
      ++X, ++Y, W -= 2, H -= 2;
    }
    fl_draw_box(down ? FL_DOWN_BOX : FL_UP_BOX, X, Y, W, H, color());
    fl_font(FontOf(Font), SizeOf(Font));
    std::string t = StripAccel(Text);
    int tw = int(std::ceil(fl_width(t.c_str())));
    int glyph = Glyph == QGlyph::None ? 0 : 16;
    int gap = glyph ? 6 : 0;
    int left = X + (W - tw - glyph - gap) / 2 + (down ? 1 : 0);
    int mid = Y + H / 2 + (down ? 1 : 0);
    if (Glyph == QGlyph::Ok) {
      // A green check mark.
      fl_color(fl_rgb_color(0, 140, 0));
      fl_line_style(FL_SOLID | FL_CAP_ROUND | FL_JOIN_ROUND, 3);
      fl_line(left + 2, mid, left + 6, mid + 5, left + 14, mid - 5);
      fl_line_style(0);
    } else if (Glyph == QGlyph::Cancel) {
      // A red cross.
      fl_color(fl_rgb_color(200, 0, 0));
      fl_line_style(FL_SOLID | FL_CAP_ROUND, 3);
      fl_line(left + 3, mid - 5, left + 13, mid + 5);
      fl_line(left + 3, mid + 5, left + 13, mid - 5);
      fl_line_style(0);
    }
    fl_color(active_r() ? ColorOf(Font.Color) : fl_inactive(ColorOf(Font.Color)));
    fl_draw(t.c_str(), left + glyph + gap, mid + (fl_height() / 2) - fl_descent());
    if (Fl::focus() == this) draw_focus(FL_UP_BOX, X + 1, Y + 1, W - 2, H - 2);
  }
};

class QxIcon : public Fl_Widget {
public:
  QxIcon(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
  QIconKind Kind = QIconKind::None;
  void draw() override {
    int X = x(), Y = y(), S = std::min(w(), h());
    switch (Kind) {
    case QIconKind::Information:
    case QIconKind::Question:
    case QIconKind::Custom:
      fl_color(fl_rgb_color(30, 90, 200));
      fl_pie(X, Y, S, S, 0, 360);
      fl_color(FL_WHITE);
      if (Kind == QIconKind::Information) {
        // The letter i: a dot over a stem.
        fl_pie(X + S / 2 - 3, Y + S / 5, 6, 6, 0, 360);
        fl_rectf(X + S / 2 - 2, Y + S * 2 / 5, 5, S * 2 / 5);
      } else {
        fl_font(FL_HELVETICA_BOLD, S * 3 / 4);
        const char* q = Kind == QIconKind::Question ? "?" : "*";
        int tw = int(fl_width(q));
        fl_draw(q, X + (S - tw) / 2, Y + S / 2 + fl_height() / 2 - fl_descent());
      }
      break;
    case QIconKind::Warning: {
      fl_color(fl_rgb_color(250, 200, 0));
      fl_polygon(X + S / 2, Y + 1, X + S - 1, Y + S - 2, X + 1, Y + S - 2);
      fl_color(fl_rgb_color(120, 90, 0));
      fl_loop(X + S / 2, Y + 1, X + S - 1, Y + S - 2, X + 1, Y + S - 2);
      fl_color(FL_BLACK);
      fl_rectf(X + S / 2 - 2, Y + S / 3, 4, S / 3);
      fl_rectf(X + S / 2 - 2, Y + S * 3 / 4, 4, 4);
      break;
    }
    case QIconKind::Error:
      fl_color(fl_rgb_color(210, 30, 30));
      fl_pie(X, Y, S, S, 0, 360);
      fl_color(FL_WHITE);
      fl_line_style(FL_SOLID | FL_CAP_ROUND, 4);
      fl_line(X + S / 3, Y + S / 3, X + S * 2 / 3, Y + S * 2 / 3);
      fl_line(X + S / 3, Y + S * 2 / 3, X + S * 2 / 3, Y + S / 3);
      fl_line_style(0);
      break;
    case QIconKind::None:
      break;
    }
  }
};

// A scroll bar whose trough steps by the control's large change, as the
// program's scroll bars do. Unlike the toolkit's own it takes the keyboard
// focus (by a click, the tab key, or first when the dialog opens) and then
// answers the keys of a focused scroll bar: an arrow steps by the small
// change, Page Up and Page Down by the large one, Home and End go to the ends.
class QxScrollBar : public Fl_Scrollbar {
public:
  QxScrollBar(int x, int y, int w, int h) : Fl_Scrollbar(x, y, w, h) {}
  int LargeChange = 10;

  // Moves to V, clamped to the range, and reports a change.
  void MoveTo(double v) {
    v = std::clamp(v, std::min(minimum(), maximum()), std::max(minimum(), maximum()));
    if (v != value()) {
      value(v);
      do_callback();
    }
  }

  int HandleKey() {
    const double line = linesize();
    switch (Fl::event_key()) {
    case FL_Left:
    case FL_Up:
      MoveTo(value() - line);
      return 1;
    case FL_Right:
    case FL_Down:
      MoveTo(value() + line);
      return 1;
    case FL_Page_Up:
      MoveTo(value() - LargeChange);
      return 1;
    case FL_Page_Down:
      MoveTo(value() + LargeChange);
      return 1;
    case FL_Home:
      MoveTo(minimum());
      return 1;
    case FL_End:
      MoveTo(maximum());
      return 1;
    default:
      return 0; // Tab, Enter, Escape and letters are the dialog's
    }
  }

  void draw() override {
    Fl_Scrollbar::draw();
    if (Fl::focus() == this) draw_focus(FL_FLAT_BOX, x() + h(), y(), w() - 2 * h(), h());
  }

  int handle(int event) override {
    switch (event) {
    case FL_FOCUS:
    case FL_UNFOCUS:
      if (!Fl::visible_focus()) return 0;
      redraw();
      return 1;
    case FL_KEYBOARD:
      return Fl::focus() == this ? HandleKey() : 0;
    case FL_SHORTCUT:
      return 0; // the arrows of an unfocused bar move the focus instead
    default:
      break;
    }
    if (event == FL_PUSH && Fl::visible_focus()) take_focus();
    if (event == FL_PUSH && Fl::event_button() == FL_LEFT_MOUSE) {
      int arrow = h();
      int track = w() - 2 * arrow;
      int mx = Fl::event_x();
      if (track > 0 && mx >= x() + arrow && mx < x() + w() - arrow) {
        int thumb = int(slider_size() * track + 0.5);
        double range = maximum() - minimum();
        double at = range != 0 ? (value() - minimum()) / range : 0;
        int thumbLeft = x() + arrow + int(at * (track - thumb) + 0.5);
        if (mx < thumbLeft || mx >= thumbLeft + thumb) {
          MoveTo(value() + (mx < thumbLeft ? -LargeChange : LargeChange));
          return 1;
        }
      }
    }
    return Fl_Scrollbar::handle(event);
  }
};

// A drop-down list showing a combo box's items and choice.
class QxComboBox : public Fl_Choice {
public:
  QxComboBox(int x, int y, int w, int h) : Fl_Choice(x, y, w, h) {}
  std::vector<std::string> Items;
  // Shows the control's items (anew when they changed) and its choice.
  void Show(const QControl& c) {
    if (c.Items != Items) {
      Items = c.Items;
      clear();
      for (const std::string& item : Items) add(MenuText(item).c_str(), 0, nullptr, nullptr, 0);
    }
    const int index = c.ItemIndex >= 0 && size_t(c.ItemIndex) < Items.size() ? c.ItemIndex : -1;
    if (value() != index) value(index);
    redraw();
  }
};

void ComboChanged(Fl_Widget* w, void*) {
  QDialogContext* ctx = ContextOf(w);
  QControl* c = ControlOf(w);
  if (!ctx || !c) return;
  SetItemIndex(*ctx->Dialog, *c, static_cast<QxComboBox*>(w)->value());
  ctx->Sync();
}

void ScrollChanged(Fl_Widget* w, void*) {
  QDialogContext* ctx = ContextOf(w);
  QControl* c = ControlOf(w);
  if (!ctx || !c) return;
  SetPosition(*ctx->Dialog, *c, int32_t(std::lround(static_cast<Fl_Scrollbar*>(w)->value())));
  ctx->Sync();
}

// The program's key code of the key being handled.
uint32_t KeyOf(int key) {
  if (key >= 'a' && key <= 'z') return uint32_t(key - 'a' + 'A');
  if (key >= '0' && key <= '9') return uint32_t(key);
  switch (key) {
  case FL_Enter:
  case FL_KP_Enter:
    return VK_RETURN;
  case FL_Escape:
    return VK_ESCAPE;
  case FL_BackSpace:
    return VK_BACK;
  case FL_Tab:
    return VK_TAB;
  case ' ':
    return VK_SPACE;
  case FL_Left:
    return VK_LEFT;
  case FL_Up:
    return VK_UP;
  case FL_Right:
    return VK_RIGHT;
  case FL_Down:
    return VK_DOWN;
  default:
    return 0;
  }
}

class QxDialogWindow : public Fl_Double_Window {
public:
  QxDialogWindow(int x, int y, int w, int h) : Fl_Double_Window(x, y, w, h) {}
  QDialogContext* Context = nullptr;
  int handle(int event) override {
    if (event == FL_KEYBOARD || event == FL_SHORTCUT) {
      int key = Fl::event_key();
      if (key == FL_Enter || key == FL_KP_Enter || key == FL_Escape) {
        Fl_Widget* focus = Fl::focus();
        QControl* focused = focus && focus != this && contains(focus) ? ControlOf(focus) : nullptr;
        DialogKey(*Context->Dialog, key == FL_Escape ? VK_ESCAPE : VK_RETURN, focused);
        Context->Sync();
        return 1;
      }
      // Other keys go first to the focused control and its shortcuts. What
      // nobody takes reaches the dialog's own key handler only when no
      // control has the focus: keys typed into a control stay there.
      if (event == FL_KEYBOARD) return Fl_Double_Window::handle(event);
      if (Fl_Double_Window::handle(event)) return 1;
      uint32_t vk = KeyOf(key);
      Fl_Widget* focus = Fl::focus();
      bool controlFocused = focus && focus != this && contains(focus);
      if (vk && Context->Dialog->OnKeyDown && !controlFocused) {
        Context->Dialog->OnKeyDown(*Context->Dialog, vk);
        Context->Sync();
      }
      return 1;
    }
    return Fl_Double_Window::handle(event);
  }
};

void WindowClosed(Fl_Widget* w, void*) {
  auto* win = static_cast<QxDialogWindow*>(w);
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) {
    DialogKey(*win->Context->Dialog, VK_ESCAPE);
    win->Context->Sync();
    return;
  }
  win->Context->Closed = true; // the close box or the window manager
}

void QDialogContext::Sync() {
  for (auto& [widget, binding] : Widgets) {
    QControl* c = FindControl(*Dialog, binding->Name);
    if (!c) continue;
    if (c->Visible && !widget->visible()) widget->show();
    if (!c->Visible && widget->visible()) widget->hide();
    if (c->Enabled && !widget->active()) widget->activate();
    if (!c->Enabled && widget->active()) widget->deactivate();
    switch (c->Kind) {
    case QControlKind::Label:
      if (auto* l = static_cast<QxLabel*>(widget); l->Text != c->Caption) {
        l->Text = c->Caption;
        l->redraw();
      }
      break;
    case QControlKind::Panel:
      if (auto* p = static_cast<QxPanel*>(widget); p->Text != c->Caption) {
        p->Text = c->Caption;
        p->redraw();
      }
      break;
    case QControlKind::GroupBox:
      if (auto* g = static_cast<QxGroupBox*>(widget); g->Text != c->Caption) {
        g->Text = c->Caption;
        g->redraw();
      }
      break;
    case QControlKind::Button:
      if (auto* b = static_cast<QxButton*>(widget); b->Text != c->Caption) {
        b->Text = c->Caption;
        b->redraw();
      }
      break;
    case QControlKind::CheckBox:
    case QControlKind::RadioButton: {
      auto* b = static_cast<Fl_Button*>(widget);
      if ((b->value() != 0) != c->Checked) b->value(c->Checked ? 1 : 0);
      break;
    }
    case QControlKind::ComboBox:
      static_cast<QxComboBox*>(widget)->Show(*c);
      break;
    case QControlKind::ScrollBar: {
      auto* s = static_cast<QxScrollBar*>(widget);
      if (s->minimum() != c->Min || s->maximum() != c->Max) s->bounds(c->Min, c->Max);
      if (std::lround(s->value()) != c->Position) s->value(c->Position);
      s->linesize(std::max(1, c->SmallChange));
      s->LargeChange = std::max(1, c->LargeChange);
      break;
    }
    case QControlKind::Image:
      break;
    }
  }
}

// The offset of a control's parent inside the dialog.
QPoint OriginOf(QDialog& dialog, const QControl& c, int depth = 0) {
  if (c.Parent.empty() || depth > 8) return QPoint{};
  QControl* p = FindControl(dialog, c.Parent);
  if (!p) return QPoint{};
  QPoint o = OriginOf(dialog, *p, depth + 1);
  return QPoint{o.X + p->Rect.Left, o.Y + p->Rect.Top};
}

// --- building the dialog -----------------------------------------------------

// Where a widget goes: dialog coordinates and a size of at least 1 x 1.
struct QPlace {
  int X = 0, Y = 0, W = 1, H = 1;
};

QPlace PlaceOf(QDialog& dialog, const QControl& c) {
  QPoint o = OriginOf(dialog, c);
  return QPlace{o.X + c.Rect.Left, o.Y + c.Rect.Top, std::max(1, RectWidth(c.Rect)),
                std::max(1, RectHeight(c.Rect))};
}

Fl_Widget* MakeGroupBox(const QControl& c, QPlace at, Fl_Color back) {
  auto* g = new QxGroupBox(at.X, at.Y, at.W, at.H);
  g->end();
  g->Text = c.Caption;
  g->Font = c.Font;
  g->Back = back;
  return g;
}

Fl_Widget* MakeLabel(const QControl& c, QPlace at, Fl_Color back) {
  QSize extent = X11TextExtent(c.Font, Plain(c.Caption));
  // A label that does not wrap is as wide as its caption.
  if (!c.WordWrap) at.W = std::max(at.W, extent.Width + 1), at.H = std::max(at.H, extent.Height);
  auto* l = new QxLabel(at.X, at.Y, at.W, at.H);
  l->Text = c.Caption;
  l->Font = c.Font;
  l->Wrap = c.WordWrap;
  l->Hand = c.HandCursor;
  l->Back = back;
  l->callback(Click);
  return l;
}

Fl_Widget* MakeScrollBar(const QControl& c, QPlace at) {
  auto* sb = new QxScrollBar(at.X, at.Y, at.W, at.H);
  sb->type(FL_HORIZONTAL);
  sb->color(fl_rgb_color(226, 226, 226)); // a light trough, as on the desktop
  sb->bounds(c.Min, c.Max);
  // No page size: the thumb is a small square, as on the program's bar.
  int track = std::max(1, at.W - 2 * at.H);
  sb->slider_size(std::min(1.0, double(at.H) / track));
  sb->value(c.Position);
  sb->linesize(std::max(1, c.SmallChange));
  sb->LargeChange = std::max(1, c.LargeChange);
  sb->when(FL_WHEN_CHANGED);
  sb->callback(ScrollChanged);
  return sb;
}

Fl_Widget* MakePanel(const QControl& c, QPlace at, Fl_Color back) {
  auto* p = new QxPanel(at.X, at.Y, at.W, at.H);
  p->Text = c.Caption;
  p->Font = c.Font;
  p->Border = c.Border;
  p->Path = c.PathEllipsis;
  p->Back = back;
  return p;
}

Fl_Widget* MakeButton(const QControl& c, QPlace at, Fl_Color back) {
  auto* b = new QxButton(at.X, at.Y, at.W, at.H);
  b->Text = c.Caption;
  b->Font = c.Font;
  b->IsDefault = c.Default;
  b->color(back);
  // The settings dialog's buttons ("btn..." with an OK or Cancel result)
  // carry glyphs; the message dialog's plain buttons do not.
  if (c.Name.rfind("btn", 0) == 0 && c.ModalResult == mrOk) b->Glyph = QGlyph::Ok;
  if (c.Name.rfind("btn", 0) == 0 && c.ModalResult == mrCancel) b->Glyph = QGlyph::Cancel;
  b->callback(Click);
  return b;
}

Fl_Widget* MakeCheckBox(const QControl& c, QPlace at, Fl_Color back) {
  Fl_Button* b = c.Kind == QControlKind::RadioButton
                     ? static_cast<Fl_Button*>(new Fl_Round_Button(at.X, at.Y, at.W, at.H))
                     : new Fl_Check_Button(at.X, at.Y, at.W, at.H);
  b->copy_label(Accel(c.Caption).c_str());
  b->labelfont(FontOf(c.Font));
  b->labelsize(SizeOf(c.Font));
  b->value(c.Checked ? 1 : 0);
  b->color(back);
  b->callback(Click);
  return b;
}

Fl_Widget* MakeComboBox(const QControl& c, QPlace at) {
  auto* b = new QxComboBox(at.X, at.Y, at.W, at.H);
  b->textfont(FontOf(c.Font));
  b->textsize(SizeOf(c.Font));
  b->down_box(FL_BORDER_BOX);
  b->Show(c);
  b->callback(ComboChanged);
  return b;
}

Fl_Widget* MakeIcon(const QControl& c, QPlace at) {
  auto* i = new QxIcon(at.X, at.Y, at.W, at.H);
  i->Kind = c.Icon;
  return i;
}

// The widget of one control, not yet in any group.
Fl_Widget* MakeWidget(const QControl& c, QPlace at, Fl_Color back) {
  Fl_Group::current(nullptr);
  switch (c.Kind) {
  case QControlKind::GroupBox:
    return MakeGroupBox(c, at, back);
  case QControlKind::Label:
    return MakeLabel(c, at, back);
  case QControlKind::ScrollBar:
    return MakeScrollBar(c, at);
  case QControlKind::Panel:
    return MakePanel(c, at, back);
  case QControlKind::Button:
    return MakeButton(c, at, back);
  case QControlKind::CheckBox:
  case QControlKind::RadioButton:
    return MakeCheckBox(c, at, back);
  case QControlKind::ComboBox:
    return MakeComboBox(c, at);
  case QControlKind::Image:
    return MakeIcon(c, at);
  }
  return nullptr;
}

// The dialog's window, empty, bound to Context.
QxDialogWindow* MakeDialogWindow(QDialog& dialog, QDialogContext& ctx) {
  int width = std::max(1, RectWidth(dialog.Rect)), height = std::max(1, RectHeight(dialog.Rect));
  Fl_Group::current(nullptr);
  auto* win = new QxDialogWindow(dialog.Rect.Left, dialog.Rect.Top, width, height);
  win->end();
  win->Context = &ctx;
  ctx.Window = win;
  win->color(ColorOf(dialog.Color));
  ctx.Caption = dialog.Caption;
  win->label(ctx.Caption.c_str());
  win->callback(WindowClosed);
  return win;
}

// One widget per control, each bound to its control by name. Group boxes
// come first, so that their controls can be put inside them.
void AddControls(QDialog& dialog, QDialogContext& ctx) {
  const Fl_Color back = ColorOf(dialog.Color);
  std::map<std::string, Fl_Group*> groups;
  for (int pass = 0; pass < 2; ++pass) {
    for (const QControl& c : dialog.Controls) {
      bool group = c.Kind == QControlKind::GroupBox;
      if ((pass == 0) != group) continue;
      Fl_Widget* widget = MakeWidget(c, PlaceOf(dialog, c), back);
      if (!widget) continue;
      auto g = groups.find(c.Parent);
      if (!group && g != groups.end())
        g->second->add(widget);
      else
        ctx.Window->add(widget);
      if (group) groups[c.Name] = static_cast<Fl_Group*>(widget);
      auto binding = std::make_unique<QBinding>();
      binding->Context = &ctx;
      binding->Name = c.Name;
      widget->user_data(binding.get());
      ctx.Widgets.emplace_back(widget, std::move(binding));
      if (!c.Visible) widget->hide();
      if (!c.Enabled) widget->deactivate();
    }
  }
}

// --- the modal loop ----------------------------------------------------------

QX11State* modalState = nullptr;

// Sees every X event the toolkit reads while a dialog is up: those of the
// program's own windows become its messages, and the dialog window is
// raised and given the keyboard as soon as it is mapped.
int SystemHandler(void* event, void*) {
  QX11State* s = modalState;
  if (!s) return 0;
  XEvent& ev = *static_cast<XEvent*>(event);
  if (ev.type == MapNotify && ev.xmap.window == s->ModalXid) {
    XRaiseWindow(s->Dpy, s->ModalXid);
    XSetInputFocus(s->Dpy, s->ModalXid, RevertToParent, CurrentTime);
    return 0;
  }
  Window w = ev.type == DestroyNotify ? ev.xdestroywindow.window : ev.xany.window;
  if (ev.type == s->ShmCompletionType || s->Windows.count(QWindowId(w))) {
    X11Translate(*s, ev);
    return 1;
  }
  // The root's events tell the program of monitors changing; the toolkit
  // has its own use for them too.
  if (w == s->Root) X11Translate(*s, ev);
  return 0;
}

// True when a full-screen show window is up. Such a window is
// override-redirect, which no window manager stacks anything above, so a
// dialog over it must be one too.
bool ShowIsUp(const QX11State& s) {
  for (const auto& [id, w] : s.Windows)
    if (w.FullScreen && w.Mapped && !w.Adopted && !w.Dead) return true;
  return false;
}

// The focus goes to the first control, in the dialog's order, that takes
// it (the settings dialog's scroll bar, a message's first button), so that
// the keys work before anything was clicked.
void FocusFirstControl(QDialogContext& ctx) {
  for (const QControl& c : ctx.Dialog->Controls) {
    if (c.Kind == QControlKind::GroupBox) continue; // its controls follow it
    for (auto& [widget, binding] : ctx.Widgets)
      if (binding->Name == c.Name && widget->take_focus()) return;
  }
}

QxDialogWindow* modalWindow = nullptr;

// A termination request while a dialog is up: taken by the host, it ends
// the dialog, and any window the toolkit has open over it (the folder
// picker) is closed so that its loop returns.
void SignalWoke(int, void* host) {
  static_cast<QX11Host*>(host)->Pump();
  if (!modalState || !modalState->ModalEndRequest) return;
  std::vector<Fl_Window*> others;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w != modalWindow) others.push_back(w);
  for (Fl_Window* w : others) w->hide();
}

// Shows the dialog's window and routes the toolkit's X events through
// SystemHandler while it is up.
void OpenModal(QX11Host& host, QX11State& s, QxDialogWindow* win, bool overShow) {
  modalWindow = win;
  modalState = &s;
  s.Modal = true;
  s.ModalEndRequest = false;
  Fl::add_system_handler(SystemHandler, nullptr);
  // A termination signal wakes the toolkit's wait, which would otherwise
  // sleep on until the next X event or its timeout. The request is taken
  // at once: a folder picker open over the dialog runs a loop of its own,
  // which would otherwise spin on the signal and never end.
  if (s.SignalWake >= 0) Fl::add_fd(s.SignalWake, FL_READ, SignalWoke, &host);
  win->show();
  FocusFirstControl(*win->Context);
  s.ModalXid = fl_xid(win);
  if (overShow) {
    // The toolkit names only the windows a window manager handles; the
    // name serves other programs (and tests) that look for the dialog.
    XStoreName(s.Dpy, s.ModalXid, win->Context->Caption.c_str());
    XRaiseWindow(s.Dpy, s.ModalXid);
    XFlush(s.Dpy);
  }
}

// Runs the toolkit until the dialog has a result, is closed, or the program
// is asked to end. Termination requests wake the loop through the host's
// signal pipe.
void RunModal(QX11Host& host, QX11State& s, QDialogContext& ctx) {
  QDialog& dialog = *ctx.Dialog;
  while (dialog.ModalResult == mrNone && !ctx.Closed && !s.ModalEndRequest && !s.Quit) {
    Fl::wait(1.0);
    host.Pump();
    // Messages posted to the program's windows are handled meanwhile; input
    // meant for them is not, as the dialog is modal.
    // A termination request ends the dialog at once; its close request for
    // the main window stays queued for the program's own loop.
    while (!s.Posted.empty() && dialog.ModalResult == mrNone && !ctx.Closed && !s.ModalEndRequest) {
      QMessage m = s.Posted.front();
      if (m.Message == WM_CLOSE && dialog.Window && m.Window == dialog.Window) {
        // Closing the dialog's own window ends the dialog as closed; the
        // window hears of it when the dialog is gone.
        ctx.Closed = true;
        break;
      }
      s.Posted.pop_front();
      host.DispatchMessage(m);
      ctx.Sync();
    }
    s.Input.clear();
    if (!ctx.Window->shown()) ctx.Closed = true;
  }
}

// Takes the dialog down (its window and widgets) and ends the routing of
// OpenModal. True when a termination request ended the dialog.
bool CloseModal(QX11State& s, QxDialogWindow* win) {
  Fl::remove_system_handler(SystemHandler);
  if (s.SignalWake >= 0) Fl::remove_fd(s.SignalWake);
  win->hide();
  delete win; // deletes the widgets it holds
  modalWindow = nullptr;
  s.Modal = false;
  s.ModalXid = 0;
  modalState = nullptr;
  bool ended = s.ModalEndRequest;
  s.ModalEndRequest = false;
  return ended;
}

} // namespace

namespace {
Display* toolkitDisplay = nullptr;
}

bool X11ToolkitOwns(const QX11State& s) {
  return s.Dpy && s.Dpy == toolkitDisplay;
}

bool X11DialogsOpen(QX11State& s) {
  // The toolkit keeps the connection it was given (fonts, atoms) for the
  // rest of the process; the host never closes that connection.
  if (toolkitDisplay == s.Dpy) return true;
  if (toolkitDisplay) return false;
  fl_open_display(s.Dpy);
  toolkitDisplay = s.Dpy;
  // Its error handlers are replaced by ours, which never end the program,
  // and its choice of the root's events joined by ours.
  X11InstallErrorHandlers();
  X11WatchMonitors(s);
  return true;
}

bool X11ChooseFolder(const std::string& title, const std::string& start, std::string& folder) {
  // The desktop's own chooser where the toolkit finds one (GTK's), else the
  // toolkit's; either runs modally over the dialog that is up.
  Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
  chooser.title(title.c_str());
  chooser.options(Fl_Native_File_Chooser::NEW_FOLDER);
  if (!start.empty()) chooser.directory(start.c_str());
  if (chooser.show() != 0 || !chooser.filename() || !*chooser.filename()) return false;
  folder = chooser.filename();
  // The toolkit's chooser gives a folder with its separator.
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return true;
}

QSize X11TextExtent(const QFont& font, const std::string& text) {
  fl_font(FontOf(font), SizeOf(font));
  int width = int(std::ceil(fl_width(text.c_str(), int(text.size()))));
  return QSize{width, fl_height()};
}

int32_t X11ShowDialog(QX11Host& host, QX11State& s, QDialog& dialog) {
  QDialogContext ctx;
  ctx.Dialog = &dialog;
  QxDialogWindow* win = MakeDialogWindow(dialog, ctx);
  AddControls(dialog, ctx);
  const bool overShow = ShowIsUp(s);
  if (overShow) win->set_override();
  win->set_modal();

  // The cursor is visible while the user works the dialog.
  bool hidden = s.CursorHidden && s.FixesAvailable;
  if (hidden) XFixesShowCursor(s.Dpy, s.Root);

  OpenModal(host, s, win, overShow);
  RunModal(host, s, ctx);
  bool ended = CloseModal(s, win);
  if (hidden && s.CursorHidden) XFixesHideCursor(s.Dpy, s.Root);
  XSync(s.Dpy, False);
  if (dialog.ModalResult != mrNone && !ended) return dialog.ModalResult;
  return mrClosed;
}

} // namespace lumivale
