// What the door asks of the board's files: the node tables read (whoson,
// scannodes), the node files watched at the menu, and the guest registry
// loaded. The readers behind them are in nodedata.h and hostfile.h.
#pragma once

void whoson();
// The node tables read again, in the main work directory (current): the
// work of whoson once the directory is reached.
void scannodes();
// Asks the kit to watch the files the chosen board keeps its nodes in.
void watchnodes();
void loadquestions();
int loaduser();
int loadreg(int n);

// The guest registry's reading buffer emptied, as when the door starts
// (door_reset).
void guestreg_reset();
