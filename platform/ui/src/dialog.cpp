// Dialog: life cycle, the program's calls on controls by id, boxes, timers and
// posted messages. The state lives here; the back end is told of each change.
#include "platform/ui/dialog.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "platform/text.h"

namespace platform::ui {

namespace {
// Only these two kinds take strings through add_string; the rows of a list view and the items of a
// tree are kept in their own containers.
bool lists_items(ControlKind k) {
  return k == ControlKind::DropDownList || k == ControlKind::ListBox;
}
// Compares byte by byte through tolower. The cast to unsigned char matters: passing a negative
// char to tolower is undefined, and bytes above 127 are negative where char is signed.
bool less_nocase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}
// Two strings of the same length are equal when neither sorts before the other, so "Abc" equals
// "aBC". The size test comes first and spares both scans for most mismatches.
bool equal_nocase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && !less_nocase(a, b) && !less_nocase(b, a);
}
}  // namespace

// Linear search by handle; null when no item has it. Sorting moves items within the container, so
// keep the handle rather than the pointer and look it up again after the tree changes.
const TreeItem* ControlState::tree_item(long handle) const {
  for (const auto& t : tree)
    if (t.handle == handle) return &t;
  return nullptr;
}
// Shares the search of the const overload. The const_cast only takes back the const added here, as
// this object is not const.
TreeItem* ControlState::tree_item(long handle) {
  return const_cast<TreeItem*>(static_cast<const ControlState*>(this)->tree_item(handle));
}

Dialog::Dialog(Ui& ui, int template_id, Dialog* owner)
    : ui_(ui), template_id_(template_id), owner_(owner) {}

Dialog::~Dialog() { destroy(); }

// Handlers are keyed by event kind and id, so one id can have separate handlers for different
// kinds. An event without a handler answers true, the same as a handler that accepts it.
bool Dialog::dispatch(const Event& e) {
  auto it = handlers_.find({e.kind, e.id});
  if (it == handlers_.end()) return true;
  // Calling through the map entry would destroy the running function if the handler registered
  // another one under the same key; the copy keeps it alive until it returns.
  Handler h = it->second;  // a handler may replace itself
  return h(e);
}

// Takes a copy of the template, so later changes such as set_caption stay with this dialog and the
// next create() starts from the template again.
bool Dialog::load_layout() {
  const DialogTemplate* t = ui_.templates().find(template_id_);
  if (!t) return false;
  layout_ = *t;
  return true;
}

// Builds the control state from the template, has the back end realize it, then runs the program's
// set-up. A second call on a created dialog does nothing and answers true. Control state set
// before this call is lost, because controls_ is rebuilt here.
bool Dialog::create() {
  if (created_) return true;
  if (!load_layout()) return false;
  controls_.clear();
  for (const auto& c : layout_.controls) {
    ControlState s;
    s.tmpl = c;
    s.text = c.text;
    s.rect = c.rect;
    s.visible = c.visible;
    s.enabled = c.enabled;
    s.limit = c.limit;
    // A picture control carries its image number as its template text, so "120" becomes image 120;
    // text that is no number gives 0.
    if (c.kind == ControlKind::Picture) s.image = std::atoi(c.text.c_str());
    // An up-down starts with an upper limit of 100 until set_range changes it.
    if (c.kind == ControlKind::UpDown) s.hi = 100;
    controls_[c.id] = std::move(s);
  }
  // Forgets the result of an earlier run; otherwise do_modal would take a dialog that is shown
  // again for one already ended.
  result_.reset();
  if (!ui_.realize(*this)) return false;
  // Must be set before build_extra and on_init_dialog: changed(), set_timer and end_dialog reach
  // the back end only when it is true, and the destroy() below would return without doing
  // anything.
  created_ = true;
  for (const auto& [id, ms] : timers_) ui_.set_timer(*this, id, ms);  // set before the window existed
  if (!build_extra()) {
    destroy();
    return false;
  }
  on_init_dialog();
  return true;
}

// Creates the dialog if needed, runs it until end_dialog and destroys it. Answers -1 when it
// cannot be created. The control state outlives destroy(), so the caller can still read texts and
// checks afterwards.
int Dialog::do_modal() {
  if (!created_ && !create()) return -1;
  if (ended()) {  // ended during on_init_dialog
    // The modal loop is skipped, since end_dialog has already been called and nothing would be
    // left to end the loop.
    int r = result();
    destroy();
    return r;
  }
  int r = ui_.run_modal(*this);
  destroy();
  return r;
}

// The result is stored before the back end is told, so it is already there when the modal loop
// returns or when do_modal looks before starting the loop.
void Dialog::end_dialog(int result) {
  result_ = result;
  if (created_) ui_.end_modal(*this, result);
}

// Can be called repeatedly: only the first call after a create() does the work. Timers go first,
// then the children, then the window itself, so nothing fires or hangs on a window that is gone.
// controls_ is left as it is.
void Dialog::destroy() {
  if (!created_) return;
  for (auto& [id, ms] : timers_) ui_.kill_timer(*this, id);
  timers_.clear();
  destroy_children();
  ui_.destroy(*this);
  created_ = false;
  native_ = nullptr;
}

// The setters change the state first and then call this, so the back end reads the new values. Id
// 0 stands for the dialog itself, as set_caption and enable_window use it. Before create() nothing
// is sent.
void Dialog::changed(int id) {
  if (created_) ui_.update(*this, id);
}

void Dialog::set_caption(const std::string& text) {
  layout_.caption = text;
  changed(0);
}

void Dialog::enable_window(bool enable) {
  window_enabled_ = enable;
  changed(0);
}

// Default wait for back ends without an event loop to serve: it gives up the time slice until
// done() answers true.
void Ui::wait_disabled(Dialog&, const std::function<bool()>& done) {
  while (!done()) std::this_thread::yield();
}

// Runs child while the dialog is disabled. In a window session child runs on a worker thread, so
// the calling thread can stay in wait_disabled and keep the window alive; the call still returns
// only after child has finished.
void Dialog::run_disabled(const std::function<void()>& child) {
  // Enables the dialog again on each way out, including when child throws.
  struct Reenable {
    Dialog* d;
    ~Reenable() { d->enable_window(true); }
  } guard{this};
  enable_window(false);
  // Without a window there is nothing to repaint: the child runs right here.
  if (ui_.headless() || !created_) return child();
  std::atomic<bool> finished{false};
  // An exception leaving a thread function would end the process, so the worker stores it here and
  // the calling thread throws it again. Reading it needs no lock, because join() comes before.
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      child();
    } catch (...) {
      failure = std::current_exception();
    }
    finished = true;
  });
  ui_.wait_disabled(*this, [&] { return finished.load(); });
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

ControlState* Dialog::mutable_control(int id) {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

const ControlState* Dialog::control(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

// Follows the template's order, which the map does not keep.
std::vector<int> Dialog::control_ids() const {
  std::vector<int> ids;
  for (const auto& c : layout_.controls)
    if (controls_.count(c.id)) ids.push_back(c.id);
  return ids;
}

// For a drop-down list the text is the selected entry, or empty when nothing is selected; other
// kinds answer their stored text. An unknown id also gives an empty string.
std::string Dialog::text(int id) const {
  const ControlState* c = control(id);
  if (!c) return {};
  if (c->tmpl.kind == ControlKind::DropDownList)
    return c->cur_sel >= 0 ? c->items[static_cast<size_t>(c->cur_sel)] : std::string();
  return c->text;
}

void Dialog::set_text(int id, const std::string& text) {
  ControlState* c = mutable_control(id);
  if (!c) return;
  // Setting the text of a drop-down list selects the entry equal to it, ignoring case. When no
  // entry matches, find_exact answers -1 and the selection is cleared.
  if (c->tmpl.kind == ControlKind::DropDownList) {
    c->cur_sel = find_exact(id, text);
  } else {
    c->text = text;
    if (c->tmpl.kind == ControlKind::UpDown) c->pos = std::atoi(text.c_str());
  }
  changed(id);
}

int Dialog::check(int id) const {
  const ControlState* c = control(id);
  return c ? c->check : 0;
}

void Dialog::set_check(int id, int state) {
  if (ControlState* c = mutable_control(id)) {
    c->check = state;
    changed(id);
  }
}

// The index counts only radio buttons in template order, not ids. With radios 10, 12 and 15 and 15
// checked, radio_index(10, 15) is 2. Answers -1 when none is checked.
int Dialog::radio_index(int first, int last) const {
  int index = 0;
  for (const auto& t : layout_.controls) {
    if (t.id < first || t.id > last || t.kind != ControlKind::RadioButton) continue;
    if (check(t.id) == 1) return index;
    ++index;
  }
  return -1;
}

// Goes through all radios of the id range, so the one checked before is cleared in the same call.
// An id outside the range leaves every one of them unchecked.
void Dialog::check_radio(int first, int last, int id) {
  for (const auto& t : layout_.controls)
    if (t.id >= first && t.id <= last && t.kind == ControlKind::RadioButton)
      set_check(t.id, t.id == id ? 1 : 0);
}

// With radios 10 (marked group), 11, 12 and 13 (marked group), asking for 12 walks back to 10 and
// then collects 10, 11, 12, stopping at 13. An unknown id gives an empty list.
std::vector<int> Dialog::radio_group_of(int id) const {
  // A group runs from a radio marked `group` (or the first radio after another
  // kind) up to the next such start or the next control of another kind.
  const auto& cs = layout_.controls;
  auto at = std::find_if(cs.begin(), cs.end(), [id](const ControlTemplate& t) { return t.id == id; });
  if (at == cs.end()) return {};
  auto first = at;
  while (!first->group && first != cs.begin() && std::prev(first)->kind == ControlKind::RadioButton) --first;
  std::vector<int> group{first->id};
  for (auto it = std::next(first); it != cs.end() && it->kind == ControlKind::RadioButton && !it->group; ++it)
    group.push_back(it->id);
  return group;
}

bool Dialog::enabled(int id) const {
  const ControlState* c = control(id);
  return c && c->enabled;
}

void Dialog::enable(int id, bool enable) {
  if (ControlState* c = mutable_control(id)) {
    c->enabled = enable;
    // A disabled control cannot keep the focus; 0 means that no control has it. show() does the
    // same for a hidden one.
    if (!enable && focus_ == id) focus_ = 0;
    changed(id);
  }
}

bool Dialog::visible(int id) const {
  const ControlState* c = control(id);
  return c && c->visible;
}

void Dialog::show(int id, bool show) {
  if (ControlState* c = mutable_control(id)) {
    c->visible = show;
    if (!show && focus_ == id) focus_ = 0;
    changed(id);
  }
}

void Dialog::set_focus(int id) {
  if (!control(id)) return;
  focus_ = id;
  changed(id);
}

Rect Dialog::rect(int id) const {
  const ControlState* c = control(id);
  return c ? c->rect : Rect{};
}

void Dialog::move(int id, const Rect& r) {
  if (ControlState* c = mutable_control(id)) {
    c->rect = r;
    changed(id);
  }
}

void Dialog::limit_text(int id, int max_chars) {
  if (ControlState* c = mutable_control(id)) c->limit = max_chars;
}

void Dialog::set_image(int id, int image) {
  if (ControlState* c = mutable_control(id)) {
    c->image = image;
    changed(id);
  }
}

// An empty painter removes the one set before, so painter() answers null again instead of a
// function that cannot be called.
void Dialog::set_painter(int id, Painter painter) {
  if (!has_control(id)) return;
  if (painter)
    painters_[id] = std::move(painter);
  else
    painters_.erase(id);
  changed(id);
}

const Painter* Dialog::painter(int id) const {
  auto it = painters_.find(id);
  return it == painters_.end() ? nullptr : &it->second;
}

void Dialog::reset_content(int id) {
  if (ControlState* c = mutable_control(id)) {
    c->items.clear();
    c->selected.clear();
    c->cur_sel = -1;
    changed(id);
  }
}

// Appends, or with the Sorted style inserts in order ignoring case, after entries that compare
// equal. Answers the index, or -1 for an unknown control or one that is not a list. Adding
// "banana" to a sorted "Apple", "Pear" gives 1, and a selection on "Pear" moves from 1 to 2.
int Dialog::add_string(int id, const std::string& s) {
  ControlState* c = mutable_control(id);
  if (!c || !lists_items(c->tmpl.kind)) return -1;
  auto at = c->items.end();
  if (c->tmpl.style & style::Sorted)
    at = std::upper_bound(c->items.begin(), c->items.end(), s, less_nocase);
  // Taken before the insert, which invalidates the iterator.
  int index = static_cast<int>(at - c->items.begin());
  c->items.insert(at, s);
  // Selections at or after the new entry move down with it.
  if (c->cur_sel >= index) ++c->cur_sel;
  for (int& i : c->selected)
    if (i >= index) ++i;
  changed(id);
  return index;
}

int Dialog::find_exact(int id, const std::string& s) const {
  const ControlState* c = control(id);
  if (!c) return -1;
  for (size_t i = 0; i < c->items.size(); ++i)
    if (equal_nocase(c->items[i], s)) return static_cast<int>(i);
  return -1;
}

// Selects the first entry that starts with prefix, ignoring case, so "ab" finds "Abc". Without a
// match the old selection stays and the answer is -1. An empty prefix matches the first entry.
int Dialog::select_string(int id, const std::string& prefix) {
  ControlState* c = mutable_control(id);
  if (!c) return -1;
  int found = -1;
  for (size_t i = 0; i < c->items.size() && found < 0; ++i)
    if (c->items[i].size() >= prefix.size() && equal_nocase(c->items[i].substr(0, prefix.size()), prefix))
      found = static_cast<int>(i);
  if (found >= 0) set_cur_sel(id, found);
  return found;
}

int Dialog::count(int id) const {
  const ControlState* c = control(id);
  if (!c) return 0;
  return static_cast<int>(c->tmpl.kind == ControlKind::ListView ? c->rows.size() : c->items.size());
}

std::string Dialog::item_text(int id, int index) const {
  const ControlState* c = control(id);
  if (!c || index < 0 || index >= static_cast<int>(c->items.size())) return {};
  return c->items[static_cast<size_t>(index)];
}

int Dialog::cur_sel(int id) const {
  const ControlState* c = control(id);
  return c ? c->cur_sel : -1;
}

void Dialog::set_cur_sel(int id, int index) {
  ControlState* c = mutable_control(id);
  if (!c) return;
  // An index outside the list clears the selection instead of being refused. count() gives rows
  // for a list view and entries for the others, so the check suits both.
  if (index < 0 || index >= count(id)) index = -1;
  c->cur_sel = index;
  // With multiple selection the whole set is replaced by this one entry; set_sel is the call that
  // adds or removes single entries.
  if (c->tmpl.style & style::MultiSelect) {
    c->selected.clear();
    if (index >= 0) c->selected.push_back(index);
  }
  changed(id);
}

std::vector<int> Dialog::selected_items(int id) const {
  const ControlState* c = control(id);
  if (!c) return {};
  if (c->tmpl.style & style::MultiSelect) return c->selected;
  if (c->cur_sel >= 0) return {c->cur_sel};
  return {};
}

void Dialog::set_sel(int id, int index, bool selected) {
  ControlState* c = mutable_control(id);
  if (!c || !(c->tmpl.style & style::MultiSelect) || index < 0 || index >= count(id)) return;
  auto& s = c->selected;
  // The binary search needs the selected indices in ascending order. Inserting at the found place
  // keeps them so, and also keeps an index from appearing twice.
  auto it = std::lower_bound(s.begin(), s.end(), index);
  bool has = it != s.end() && *it == index;
  if (selected && !has) s.insert(it, index);
  if (!selected && has) s.erase(it);
  changed(id);
}

void Dialog::set_range(int id, int lo, int hi) {
  if (ControlState* c = mutable_control(id)) {
    c->lo = lo;
    c->hi = hi;
    // The limits may be given in reverse, but std::clamp needs the lower one first, hence min and
    // max. With a range of 100 to 0, a position of 150 becomes 100.
    c->pos = std::clamp(c->pos, std::min(lo, hi), std::max(lo, hi));
    changed(id);
  }
}

std::pair<int, int> Dialog::range(int id) const {
  const ControlState* c = control(id);
  return c ? std::pair{c->lo, c->hi} : std::pair{0, 0};
}

int Dialog::pos(int id) const {
  const ControlState* c = control(id);
  return c ? c->pos : 0;
}

void Dialog::set_pos(int id, int pos) {
  ControlState* c = mutable_control(id);
  if (!c) return;
  c->pos = std::clamp(pos, std::min(c->lo, c->hi), std::max(c->lo, c->hi));
  changed(id);
  // An up-down writes its clamped position into its buddy control as text, unless the NoBuddyInt
  // style is set or the buddy does not exist.
  if (c->tmpl.kind == ControlKind::UpDown && c->tmpl.buddy && !(c->tmpl.style & style::NoBuddyInt) &&
      control(c->tmpl.buddy))
    set_text(c->tmpl.buddy, std::to_string(c->pos));
}

void Dialog::insert_column(int id, int col, const std::string& title) {
  ControlState* c = mutable_control(id);
  if (!c || c->tmpl.kind != ControlKind::ListView) return;
  col = std::clamp(col, 0, static_cast<int>(c->columns.size()));
  c->columns.insert(c->columns.begin() + col, title);
  // Existing rows get an empty cell at the same place so that their later cells stay under their
  // columns. A row with fewer cells gets it at its end.
  for (auto& r : c->rows) r.insert(r.begin() + std::min<long>(col, static_cast<long>(r.size())), "");
  changed(id);
}

// Out-of-range positions are clamped, so a very large row appends; the answer is the position
// really used. The row has a cell for each column, and at least one so that the text has a place
// before any column exists.
int Dialog::insert_row(int id, int row, const std::string& text) {
  ControlState* c = mutable_control(id);
  if (!c || c->tmpl.kind != ControlKind::ListView) return -1;
  row = std::clamp(row, 0, static_cast<int>(c->rows.size()));
  std::vector<std::string> cells(std::max<size_t>(1, c->columns.size()));
  cells[0] = text;
  c->rows.insert(c->rows.begin() + row, std::move(cells));
  if (c->cur_sel >= row) ++c->cur_sel;
  changed(id);
  return row;
}

void Dialog::set_item_text(int id, int row, int col, const std::string& text) {
  ControlState* c = mutable_control(id);
  if (!c || row < 0 || row >= static_cast<int>(c->rows.size()) || col < 0) return;
  auto& cells = c->rows[static_cast<size_t>(row)];
  // A row may have fewer cells than the column asked for; it grows with empty cells up to it.
  // row_text answers an empty string for such absent cells.
  if (col >= static_cast<int>(cells.size())) cells.resize(static_cast<size_t>(col) + 1);
  cells[static_cast<size_t>(col)] = text;
  changed(id);
}

std::string Dialog::row_text(int id, int row, int col) const {
  const ControlState* c = control(id);
  if (!c || row < 0 || row >= static_cast<int>(c->rows.size()) || col < 0) return {};
  const auto& cells = c->rows[static_cast<size_t>(row)];
  return col < static_cast<int>(cells.size()) ? cells[static_cast<size_t>(col)] : std::string();
}

int Dialog::row_count(int id) const { return count(id); }

void Dialog::delete_row(int id, int row) {
  ControlState* c = mutable_control(id);
  if (!c || row < 0 || row >= static_cast<int>(c->rows.size())) return;
  c->rows.erase(c->rows.begin() + row);
  // With row 3 selected, deleting row 3 clears the selection, deleting row 1 moves it to 2, and
  // deleting row 5 leaves it alone.
  if (c->cur_sel == row)
    c->cur_sel = -1;
  else if (c->cur_sel > row)
    --c->cur_sel;
  changed(id);
}

void Dialog::delete_all_rows(int id) {
  if (ControlState* c = mutable_control(id)) {
    c->rows.clear();
    c->cur_sel = -1;
    changed(id);
  }
}

// Sorts by the text of one column, ignoring case; rows without that cell count as empty and come
// first. Equal rows keep their order, so sorting by a second column and then by a first one orders
// by both.
void Dialog::sort_rows(int id, int col) {
  ControlState* c = mutable_control(id);
  if (!c || col < 0) return;
  std::vector<std::string> selected;
  // Keeps a copy of the row's cells, because its index means nothing after the sort. With rows b,
  // a and b selected, the selection goes from 0 to 1.
  if (c->cur_sel >= 0) selected = c->rows[static_cast<size_t>(c->cur_sel)];
  auto cell = [col](const std::vector<std::string>& r) {
    return col < static_cast<int>(r.size()) ? r[static_cast<size_t>(col)] : std::string();
  };
  std::stable_sort(c->rows.begin(), c->rows.end(),
                   [&](const auto& a, const auto& b) { return less_nocase(cell(a), cell(b)); });
  if (c->cur_sel >= 0)  // the selection follows its row
    c->cur_sel = static_cast<int>(std::find(c->rows.begin(), c->rows.end(), selected) - c->rows.begin());
  changed(id);
}

void Dialog::set_image_list(int id, std::vector<int> images) {
  if (ControlState* c = mutable_control(id)) {
    c->image_list = std::move(images);
    changed(id);
  }
}

// Answers the new item's handle, or 0 when the control is no tree or the parent is unknown. A
// parent of 0 makes a top-level item. Handles come from a counter that delete_all_items does not
// reset, so an old handle does not come to mean a new item.
long Dialog::insert_item(int id, long parent, const std::string& text, int image, std::uintptr_t value) {
  ControlState* c = mutable_control(id);
  if (!c || c->tmpl.kind != ControlKind::TreeView) return 0;
  if (parent != 0 && !c->tree_item(parent)) return 0;
  TreeItem t{c->next_handle++, parent, text, image, value, false};
  c->tree.push_back(t);
  changed(id);
  return t.handle;
}

const TreeItem* Dialog::tree_item(int id, long item) const {
  const ControlState* c = control(id);
  return c ? c->tree_item(item) : nullptr;
}

std::vector<long> Dialog::children(int id, long parent) const {
  std::vector<long> out;
  if (const ControlState* c = control(id))
    for (const auto& t : c->tree)
      if (t.parent == parent) out.push_back(t.handle);
  return out;
}

// The text must match exactly, including case, unlike find_exact. Answers 0 when nothing matches.
long Dialog::find_item(int id, const std::string& text) const {
  const ControlState* c = control(id);
  if (!c) return 0;
  // Depth first in display order, as a user reads the tree.
  std::function<long(long)> walk = [&](long parent) -> long {
    for (const auto& t : c->tree) {
      if (t.parent != parent) continue;
      if (t.text == text) return t.handle;
      if (long h = walk(t.handle)) return h;
    }
    return 0;
  };
  return walk(0);
}

// The tree is one flat list in which only the order among siblings counts. The children of parent
// are moved to the end, where they form one run that can be sorted alone; the partition is stable,
// so all other siblings keep their order.
void Dialog::sort_children(int id, long parent) {
  ControlState* c = mutable_control(id);
  if (!c) return;
  std::stable_partition(c->tree.begin(), c->tree.end(), [&](const TreeItem& t) { return t.parent != parent; });
  auto first = std::find_if(c->tree.begin(), c->tree.end(), [&](const TreeItem& t) { return t.parent == parent; });
  std::stable_sort(first, c->tree.end(), [](const TreeItem& a, const TreeItem& b) { return less_nocase(a.text, b.text); });
  changed(id);
}

void Dialog::expand(int id, long item, bool expand) {
  ControlState* c = mutable_control(id);
  if (!c) return;
  if (TreeItem* t = c->tree_item(item)) {
    t->expanded = expand;
    changed(id);
  }
}

long Dialog::selected_item(int id) const {
  const ControlState* c = control(id);
  return c ? c->tree_selected : 0;
}

void Dialog::select_item(int id, long item) {
  ControlState* c = mutable_control(id);
  // Item 0 clears the selection; an unknown handle is ignored and the old selection stays.
  if (!c || (item != 0 && !c->tree_item(item))) return;
  c->tree_selected = item;
  changed(id);
}

void Dialog::delete_all_items(int id) {
  if (ControlState* c = mutable_control(id)) {
    c->tree.clear();
    c->tree_selected = 0;
    changed(id);
  }
}

int Dialog::message_box(const std::string& text, const std::string& caption, UINT style) {
  return ui_.message_box(this, text, caption, style);
}

int Dialog::track_popup_menu(const Menu& menu, int x, int y) { return ui_.track_popup_menu(this, menu, x, y); }

std::optional<Rect> Dialog::item_screen_rect(int id, long item) { return ui_.item_rect(*this, id, item); }

std::optional<std::string> Dialog::browse_for_folder(const std::string& title, const std::string& start) {
  return ui_.browse_for_folder(this, title, start);
}

// Remembered even without a window: create() starts the timers stored here. Setting the same id
// again replaces its interval.
void Dialog::set_timer(int timer_id, unsigned ms) {
  timers_[timer_id] = ms;
  if (created_) ui_.set_timer(*this, timer_id, ms);
}

void Dialog::kill_timer(int timer_id) {
  if (timers_.erase(timer_id) && created_) ui_.kill_timer(*this, timer_id);
}

// Queues the message under the lock and then wakes the back end, which has deliver_posted hand it
// to the handler registered for that message number. The lock is released before wake(), so a back
// end may take the queue from within that call.
void Dialog::post_message(UINT message, std::uintptr_t wparam, std::intptr_t lparam) {
  {
    std::lock_guard lock(posted_mutex_);
    Event e;
    e.kind = EventKind::Message;
    e.id = static_cast<int>(message);
    e.message = message;
    e.wparam = wparam;
    e.lparam = lparam;
    posted_.push_back(e);
  }
  ui_.wake(*this);
}

// Delivers in the order of posting and answers how many were taken. The lock is held only while
// one event is taken out, so a handler can call post_message itself without a deadlock; what it
// posts is delivered in this same call.
int Dialog::deliver_posted() {
  int n = 0;
  for (;;) {
    Event e;
    {
      std::lock_guard lock(posted_mutex_);
      if (posted_.empty()) return n;
      e = posted_.front();
      posted_.pop_front();
    }
    dispatch(e);
    ++n;
  }
}

}  // namespace platform::ui
