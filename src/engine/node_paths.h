#pragma once
// Names for the nodes the game's components hold, so scripts can address them the way the
// code does: "HomeState/TextStage", "HomeState/ButtonBuy[1]", "UIController/VictoryPopup".
// Components register their fields when they are set up; the driver's tap and node commands
// resolve paths here, with a fallback that looks nodes up by name in the world.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/node.h"
#include "engine/world.h"

namespace ma {

/// Registry of node paths (owner class name / field chain) and their resolver.
class NodePaths {
public:
    /// Registers `node` under `path`; a later registration of the same path replaces it.
    /// `owner` (usually the registering behaviour) lets removeOwner() drop all its paths.
    /// Entries of destroyed nodes vanish by themselves.
    static void add(const std::string& path, const Node::Ptr& node, const void* owner = nullptr);
    /// Registers base[0], base[1], ... for the elements of an array field.
    static void addArray(const std::string& base, const std::vector<Node::Ptr>& nodes,
                         const void* owner = nullptr);
    static void remove(const std::string& path);
    static void removeOwner(const void* owner);
    static void clear();

    /// The node registered under exactly this path, if alive.
    static Node::Ptr registered(const std::string& path);
    /// A registered path of the node (the first one registered), or empty.
    static std::string pathOf(const Node* node);
    /// Registered paths of living nodes, sorted.
    static std::vector<std::string> paths();

    /// Resolves a path: an exact registration; else the longest registered prefix followed
    /// by child names; else the first segment as a node name anywhere in the world (breadth
    /// first, scene before persistent objects) followed by child names. A child segment is
    /// looked up among direct children first, then anywhere below. "name[i]" picks the i-th
    /// match of that name. Returns nullptr when nothing matches or the path is malformed.
    static Node::Ptr resolve(const World& world, std::string_view path);

    /// Splits "a/b[2]/c" into segments; false when a segment is empty or a bracket is bad.
    struct Segment {
        std::string name;
        int index = 0;
    };
    static bool split(std::string_view path, std::vector<Segment>& out);
};

}  // namespace ma
