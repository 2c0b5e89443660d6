// The service profile's program information: name, title and icon of the
// service that brands the client.
#include "settings/profile.h"

#include "mail/common.h"
#include "platform/profile.h"
#include "users/users.h"

namespace settings {

std::string DefaultServiceProfile(const ClientSettings& s) {
    if (s.userName.empty()) return "";
    const std::string program =
        plat::profile_get(s.profileFile, "Communication", "ServiceProfile", "");
    return plat::profile_get(s.profileFile, UserSectionName(s.userName), "ServiceProfile", program)
        .substr(0, 15);
}

ErrCode ReadServiceProgramInfo(const ClientSettings& s, const std::string& profileName,
                               ServiceProgramInfo* out) {
    *out = ServiceProgramInfo{};
    if (profileName.empty()) return ProgErrNoProgramInfo;
    const std::string file = ProgramDirectory(s) + profileName + ".prf";
    std::optional<std::string> program = plat::profile_find(file, "Communication", "Program");
    if (!program) return ProgErrNoProgramInfo;
    const std::string value = program->substr(0, 127);
    std::vector<std::string> words;
    size_t p = 0;
    while (words.size() < 4) {
        const size_t comma = value.find(',', p);
        std::string w = value.substr(p, comma == std::string::npos ? std::string::npos : comma - p);
        while (!w.empty() && w.front() == ' ')
            w.erase(0, 1);
        while (!w.empty() && w.back() == ' ')
            w.pop_back();
        words.push_back(w);
        if (comma == std::string::npos) break;
        p = comma + 1;
    }
    if (words.size() < 4) return ProgErrNoProgramInfo;
    out->serviceName = words[0].substr(0, 31);
    out->title = words[1].substr(0, 63);
    out->iconFile = words[3];
    return 0;
}

} // namespace settings
