// The object table's container operations and its lookup by object number.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "analyze/obj_table.h"
#include "lex/decoded_names.h"

namespace quire {

namespace {

// The dense slot array is used when it costs no more than a few slots per
// entry; a document with a few huge object numbers gets the map instead.
bool dense_enough(std::int64_t max_num, std::size_t count) {
  return max_num <= max_object_num &&
         max_num <= 16 * static_cast<std::int64_t>(count) + 65536;
}

}  // namespace

// 'obj_list_push()' - append an entry, taking over its text and used_by.
void obj_list_push(obj_list &list, obj_entry &&entry) {
  list.entries.push_back(std::move(entry));
  list.indexed = false;
}

// 'obj_list_add()' - append a default entry.
obj_entry &obj_list_add(obj_list &list) {
  list.indexed = false;
  return list.entries.emplace_back();
}

// 'obj_list_charge_text()' - count a text against the table's budget.
void obj_list_charge_text(obj_list &list, std::int64_t len) {
  if (len > list.text_budget - list.text_total) throw std::bad_alloc();
  list.text_total += len;
}

// 'spell_out_text()' - the text with letters and digits of names unescaped.
void spell_out_text(obj_entry &e) {
  if (!e.text || e.text_len <= 0 || !std::memchr(e.text.get(), '#', static_cast<std::size_t>(e.text_len))) return;
  const std::string spelled = spell_out_names(e.text_bytes(), e.text_len);
  if (static_cast<std::int64_t>(spelled.size()) == e.text_len) return;
  owned_text copy =
      extract_dict_text(reinterpret_cast<const unsigned char *>(spelled.data()), 0,
                        static_cast<std::int64_t>(spelled.size()), &e.text_len);
  if (!copy) throw std::bad_alloc();
  e.text = std::move(copy);
}

// 'max_object_number()' - largest num of the table, 0 when it is empty.
std::int64_t max_object_number(const obj_list &table) {
  std::int64_t m = 0;
  for (const obj_entry &e : table.entries) m = std::max(m, e.num);
  return m;
}

// 'obj_list_index()' - (re)build the index: for each number the first entry
// in table order that carries it.
void obj_list_index(const obj_list &table) {
  table.slot.clear();
  table.sparse.clear();
  table.indexed = false;

  const std::int64_t m = max_object_number(table);
  const std::size_t count = table.entries.size();
  if (dense_enough(m, count)) {
    table.slot.assign(static_cast<std::size_t>(m) + 1, -1);
    // Walk backwards so that the first entry of a number is written last.
    for (std::size_t i = count; i-- > 0;) {
      std::int64_t n = table.entries[i].num;
      if (n >= 1) table.slot[static_cast<std::size_t>(n)] = static_cast<std::int32_t>(i);
    }
  } else {
    table.sparse.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
      table.sparse.try_emplace(table.entries[i].num, static_cast<std::int32_t>(i));
  }
  table.indexed = true;
}

// 'find_entry_in_index()' - the first entry in table order whose num is n, or null.
const obj_entry *find_entry_in_index(const obj_list &table, std::int64_t n) {
  if (!table.indexed) obj_list_index(table);
  if (n < 1) return nullptr;
  std::int32_t i = -1;
  if (!table.slot.empty()) {  // dense: the slot array covers every number up to the largest
    if (n < static_cast<std::int64_t>(table.slot.size())) i = table.slot[static_cast<std::size_t>(n)];
  } else {
    auto it = table.sparse.find(n);
    if (it != table.sparse.end()) i = it->second;
  }
  return i < 0 ? nullptr : &table.entries[static_cast<std::size_t>(i)];
}

}  // namespace quire
