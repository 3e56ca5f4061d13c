#include "crash_states.h"

#include <algorithm>
#include <random>
#include <set>

namespace unlha::test {

namespace {

// One piece of pending work: a sector's part of a write, a truncation, or a change of names.
struct Unit {
    const FileOp *op;
    std::uint64_t from = 0, to = 0; // the part of op->bytes (writes)
};

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool isNameChange(const FileOp &op)
{
    return op.kind == FileOp::Create || op.kind == FileOp::Rename || op.kind == FileOp::Link ||
           op.kind == FileOp::Unlink;
}

bool isData(const FileOp &op)
{
    return op.kind == FileOp::Write || op.kind == FileOp::Truncate;
}

void applyData(std::string &content, const Unit &u)
{
    const FileOp &op = *u.op;
    if (op.kind == FileOp::Truncate) {
        content.resize(op.offset, '\0');
        return;
    }
    const std::uint64_t at = op.offset + u.from;
    if (content.size() < at + (u.to - u.from))
        content.resize(at + (u.to - u.from), '\0');
    std::copy(op.bytes.begin() + static_cast<std::ptrdiff_t>(u.from),
              op.bytes.begin() + static_cast<std::ptrdiff_t>(u.to), content.begin() + static_cast<std::ptrdiff_t>(at));
}

void applyName(std::map<std::string, int> &names, const FileOp &op)
{
    switch (op.kind) {
    case FileOp::Create: names[op.path] = op.file; break;
    case FileOp::Rename:
        names[op.to] = op.file;
        if (names.count(op.path) && names[op.path] == op.file)
            names.erase(op.path);
        break;
    case FileOp::Link: names[op.to] = op.file; break;
    case FileOp::Unlink:
        if (names.count(op.path) && names[op.path] == op.file)
            names.erase(op.path);
        break;
    default: break;
    }
}

// A write cut at the sector boundaries of the file.
void splitIntoSectors(const FileOp &op, std::vector<Unit> &units)
{
    if (op.kind != FileOp::Write) {
        units.push_back({&op, 0, 0});
        return;
    }
    std::uint64_t from = 0;
    while (from < op.bytes.size()) {
        const std::uint64_t at = op.offset + from;
        const std::uint64_t to = std::min<std::uint64_t>(op.bytes.size(), (at / kSector + 1) * kSector - op.offset);
        units.push_back({&op, from, to});
        from = to;
    }
}

using Subset = std::vector<bool>;

std::vector<Subset> subsetsOf(std::size_t k, std::mt19937 &rng)
{
    std::vector<Subset> out;
    if (k <= kAllSubsetsUpTo) {
        for (std::size_t m = 0; m < (std::size_t{1} << k); ++m) {
            Subset s(k);
            for (std::size_t i = 0; i < k; ++i)
                s[i] = (m >> i) & 1;
            out.push_back(std::move(s));
        }
        return out;
    }
    for (std::size_t i = 0; i <= k; ++i) {
        Subset first(k, false), last(k, false);
        for (std::size_t j = 0; j < i; ++j)
            first[j] = true; // the first i
        for (std::size_t j = i; j < k; ++j)
            last[j] = true; // all from i on
        out.push_back(first);
        out.push_back(last);
    }
    for (std::size_t i = 0; i < k; ++i) {
        Subset alone(k, false), allBut(k, true);
        alone[i] = true;
        allBut[i] = false;
        out.push_back(alone);
        out.push_back(allBut);
    }
    std::bernoulli_distribution coin(0.5);
    for (std::size_t r = 0; r < kRandomSubsets; ++r) {
        Subset s(k);
        for (std::size_t i = 0; i < k; ++i)
            s[i] = coin(rng);
        out.push_back(std::move(s));
    }
    return out;
}

std::string keyOf(const DiskState &s, bool finished)
{
    std::string key(1, finished ? 'F' : 'P');
    for (const auto &[name, content] : s) {
        key += name;
        key.push_back('\0');
        key += std::to_string(content.size());
        key.push_back('\0');
        key += content;
    }
    return key;
}

} // namespace

std::size_t forEachCrashState(const std::map<std::string, int> &initialNames,
                              const std::map<int, std::string> &initialContents, const std::vector<FileOp> &ops,
                              const std::function<void(const DiskState &, bool finished)> &visit)
{
    std::set<std::size_t> seen; // hashes of the states visited
    std::mt19937 rng(20261220);
    std::size_t visited = 0;
    for (std::size_t prefix = 0; prefix <= ops.size(); ++prefix) {
        // What is durable after ops[0, prefix), and what each file and folder has pending.
        std::map<int, std::string> durable = initialContents;
        std::map<std::string, int> names = initialNames;
        std::map<int, std::vector<const FileOp *>> pendingData;
        std::vector<const FileOp *> pendingNames;
        for (std::size_t i = 0; i < prefix; ++i) {
            const FileOp &op = ops[i];
            if (isData(op)) {
                pendingData[op.file].push_back(&op);
            } else if (op.kind == FileOp::Sync) {
                for (const FileOp *d : pendingData[op.file]) {
                    std::vector<Unit> whole{{d, 0, d->bytes.size()}};
                    applyData(durable[op.file], whole[0]);
                }
                pendingData[op.file].clear();
            } else if (op.kind == FileOp::SyncFolder) {
                std::vector<const FileOp *> still;
                for (const FileOp *n : pendingNames) {
                    const bool covered =
                        folderOf(n->path) == op.path &&
                        (n->kind == FileOp::Unlink || n->kind == FileOp::Create || folderOf(n->to) == op.path);
                    if (covered)
                        applyName(names, *n);
                    else
                        still.push_back(n);
                }
                pendingNames = std::move(still);
            } else if (isNameChange(op)) {
                pendingNames.push_back(&op);
            }
        }
        // The groups of independent choices: each file's pending pieces, and the names.
        std::vector<std::vector<Unit>> groups;
        std::vector<int> groupFile;
        for (const auto &[file, list] : pendingData) {
            if (list.empty())
                continue;
            std::vector<Unit> units;
            for (const FileOp *d : list)
                splitIntoSectors(*d, units);
            groups.push_back(std::move(units));
            groupFile.push_back(file);
        }
        {
            std::vector<Unit> units;
            for (const FileOp *n : pendingNames)
                units.push_back({n, 0, 0});
            groups.push_back(std::move(units));
            groupFile.push_back(-1);
        }
        std::vector<std::vector<Subset>> choices;
        for (const auto &g : groups)
            choices.push_back(subsetsOf(g.size(), rng));

        // Choices of several groups multiply; past kMaxCombined, one group varies at a time
        // while every other one is wholly on disk or wholly lost.
        std::size_t combined = 1;
        for (const auto &c : choices)
            combined = std::min(combined * c.size(), kMaxCombined + 1);
        std::vector<std::vector<std::size_t>> picks;
        if (combined <= kMaxCombined) {
            std::vector<std::size_t> pick(groups.size(), 0);
            for (;;) {
                picks.push_back(pick);
                std::size_t g = 0;
                while (g < pick.size() && ++pick[g] == choices[g].size())
                    pick[g++] = 0;
                if (g == pick.size())
                    break;
            }
        } else {
            auto indexOf = [&](std::size_t g, bool value) {
                for (std::size_t i = 0; i < choices[g].size(); ++i)
                    if (std::all_of(choices[g][i].begin(), choices[g][i].end(), [value](bool b) { return b == value; }))
                        return i;
                return std::size_t{0};
            };
            for (bool rest : {false, true})
                for (std::size_t g = 0; g < groups.size(); ++g)
                    for (std::size_t i = 0; i < choices[g].size(); ++i) {
                        std::vector<std::size_t> pick(groups.size());
                        for (std::size_t h = 0; h < groups.size(); ++h)
                            pick[h] = indexOf(h, rest);
                        pick[g] = i;
                        picks.push_back(std::move(pick));
                    }
        }
        for (const std::vector<std::size_t> &pick : picks) {
            std::map<int, std::string> contents = durable;
            std::map<std::string, int> nowNames = names;
            for (std::size_t g = 0; g < groups.size(); ++g) {
                const Subset &s = choices[g][pick[g]];
                for (std::size_t u = 0; u < groups[g].size(); ++u) {
                    if (!s[u])
                        continue;
                    if (groupFile[g] >= 0)
                        applyData(contents[groupFile[g]], groups[g][u]);
                    else
                        applyName(nowNames, *groups[g][u].op);
                }
            }
            DiskState state;
            for (const auto &[name, file] : nowNames)
                state[name] = contents[file];
            const bool finished = prefix == ops.size();
            if (seen.insert(std::hash<std::string>()(keyOf(state, finished))).second) {
                visit(state, finished);
                ++visited;
            }
        }
    }
    return visited;
}

} // namespace unlha::test
