// Shared helpers of the user-agent tests: a fresh store directory per
// test, a session on a new user's store with its system folders, letters.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "uaapi/uaapi.h"

std::string ua_temp_dir(const std::string& tag);
void ua_remove_tree(const std::string& dir);
std::vector<uint8_t> ua_read_bytes(const std::string& path);

// A record of an outgoing letter with a subject and a sender.
UaEntryRecord ua_letter_record(const char* subject, const char* sender = "me");

// The Wormhole events of a session, recorded after ua_watch_events.
struct UaEvent {
    int16_t kind, cls, event;
    int32_t v1, v2;
    std::string text;
};
extern std::vector<UaEvent> ua_events;
ErrCode ua_watch_events(UaSession* ua);
// The first later event of class 3502 with that kind and number cancels
// the session's running call.
void ua_cancel_on(UaSession* ua, int16_t kind, int16_t event);

// A recipient record of a kind, an address, a display name and flags.
UaRecipient ua_recipient(int16_t kind, const char* address, const char* name = "",
                         uint8_t flags = 0);

class UaTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Creates the store of a new user (with system folders) and opens it.
    void create_store(bool systemFolders = true);
    // A letter in the folder; returns its refno.
    int32_t create_letter(int32_t folderNo, const char* subject, UaEntryRecord* rec = nullptr);
    UaHandle open(int16_t kind, int32_t id, int16_t access = UaAccessWrite);
    void close(UaHandle h);
    std::vector<int32_t> list_folder(int32_t folderNo);
    int32_t read_long(UaHandle h, uint32_t number, int16_t part = 3);
    std::string read_text(UaHandle h, uint32_t number, int16_t part = 3);

    std::string dir;
    UaSession* ua = nullptr;
    UaHandle user = 0;
};
