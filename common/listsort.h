// Stable merge sort of singly linked record lists, shared by the motif finder
// (candidate motifs) and the adviser (motif records).
//
// A record type Node has a link `next`, a primary key `primarykey()` and a
// 16-bit unsigned secondary key `secondarykey()`. Every list of a kind ends at
// one shared end record whose primary key lies below that of every real
// record. The result runs by primary key descending, equal primary keys by
// secondary key descending, and records equal in both keep their input order.
// Only links change; no record is copied.
#pragma once
#include <cstdint>

namespace mokaru {

// The primary key of the end record of every list.
inline constexpr double endscore = -111111.0;

// Merges two sorted lists ending at `endmarker` into one, taking the front of
// `a` when its primary key is greater, or equal with a secondary key greater
// than or equal to that of `b`'s front.
template <class Node>
Node* merge(Node* a, Node* b, Node* endmarker) {
  Node* first = endmarker;
  Node** link = &first;
  while (a != endmarker || b != endmarker) {
    bool takea;
    if (b == endmarker)
      takea = true;
    else if (a == endmarker)
      takea = false;
    else {
      auto ka = a->primarykey();
      auto kb = b->primarykey();
      takea = ka > kb || (ka == kb && static_cast<std::uint16_t>(a->secondarykey()) >=
                                          static_cast<std::uint16_t>(b->secondarykey()));
    }
    Node*& from = takea ? a : b;
    *link = from;
    link = &from->next;
    from = from->next;
  }
  *link = endmarker;
  return first;
}

// Sorts the n records (n >= 1) of the list starting at `list` and ending at
// `endmarker`. For odd n the second half is the longer one.
template <class Node>
Node* mergesrt(Node* list, long n, Node* endmarker) {
  if (n <= 1) return list;
  long f = n / 2;
  long g = n - f;
  Node* cut = list;
  for (long i = 1; i < f; ++i) cut = cut->next;
  Node* second = cut->next;
  cut->next = endmarker;
  Node* a = mergesrt(list, f, endmarker);
  Node* b = mergesrt(second, g, endmarker);
  return merge(a, b, endmarker);
}

}  // namespace mokaru
