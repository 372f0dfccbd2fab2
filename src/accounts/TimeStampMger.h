#pragma once

// The per-user timestamp store ("timestamp.db", table "UserList").
class TimeStampMger {
public:
  static TimeStampMger& shareInstance();
  bool createList();

private:
  TimeStampMger() = default;
};
