// vudumper -s ID [-a "ARGS"]: asks a service to dump its state into a pipe
// and prints what comes back.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "iservice_registry.h"
#include "string_ex.h"

int main(int argc, char* argv[])
{
    long id = -1;
    std::string args;
    int opt;
    while ((opt = getopt(argc, argv, "s:a:")) != -1) {
        if (opt == 's') {
            char* end = nullptr;
            id = strtol(optarg, &end, 10);
            if (end == optarg || *end != '\0' || id < 0 || id > INT32_MAX) {
                id = -1;
            }
        } else if (opt == 'a') {
            args = optarg;
        } else {
            id = -1;
            break;
        }
    }
    if (id < 0) {
        fprintf(stderr, "usage: vudumper -s ID [-a \"ARGS\"]\n");
        return 2;
    }
    auto manager = MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    if (manager == nullptr) {
        fprintf(stderr, "vudumper: no registry\n");
        return 1;
    }
    MIVO::sptr<MIVO::IRemoteObject> service = manager->GetSystemAbility(static_cast<int32_t>(id));
    if (service == nullptr) {
        fprintf(stderr, "vudumper: service %ld not found\n", id);
        return 1;
    }
    std::vector<std::u16string> list;
    std::istringstream words(args);
    std::string word;
    while (words >> word) {
        list.push_back(MIVO::Str8ToStr16(word));
    }
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        perror("vudumper: pipe");
        return 1;
    }
    std::string output;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof(buffer))) > 0) {
            output.append(buffer, static_cast<size_t>(n));
        }
    });
    int result = service->Dump(pipeFds[1], list);
    close(pipeFds[1]);
    reader.join();
    close(pipeFds[0]);
    fwrite(output.data(), 1, output.size(), stdout);
    if (result != 0) {
        fprintf(stderr, "vudumper: dump of %ld answered %d\n", id, result);
        return 1;
    }
    return 0;
}
