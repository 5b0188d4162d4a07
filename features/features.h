// The door's two features, each reached from the menu: a one-line message
// to the caller on another node, and the guest registry viewer.
#pragma once

void onlinemessage(int node);
int sendmessage(int node); // 0 sent, -1 page file not written
void viewguest();
