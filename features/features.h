// The door's two features, each reached from the menu: a one-line message
// to the caller on another node, and the guest registry viewer.
#pragma once

void onlinemessage(int node);
// 0 sent; -1 not written; hostrefused: the board would not take one for
// that node now; pagewaiting: its page file still holds one the board has
// not taken (left as it is). Each is told to the caller before it returns.
int sendmessage(int node);
constexpr int pagewaiting = 2;
void viewguest();
