#pragma once

class TMainHost;
class TStudentBoard;
class Tdm;

// Connects the group view's entry points to the group dialogs: the add-group tile and "编辑小组"
// (group editor), a click on a group tile (members and group evaluation), "快速随机分组" (random
// grouping, then the board shows the new groups).
void WireGroupDialogs(Tdm& dm, TMainHost& host, TStudentBoard* board);
