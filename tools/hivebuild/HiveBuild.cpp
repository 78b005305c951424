// The build-time hive tool: XML documents in, one hive image out.
#include "HiveBuild.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include <expat.h>

#include "repository/DT_HiveImage.h"
#include "platform/kernel/Hex.h"
#include "platform/kernel/ReplaceFile.h"
#include "types/DT_TypeInfoBlockFormat.h"

namespace {

// Wide and OnText cast each XML_Char to one char16_t, which keeps the text whole only if both are
// 16 bits wide.
static_assert(sizeof(XML_Char) == 2, "the hive tool reads XML as UTF-16 (XML_UNICODE)");

// What the expat callbacks share: stack holds the elements still open, innermost last, and root
// keeps the finished tree reachable once the stack has emptied.
struct ParseState {
  std::vector<std::shared_ptr<HiveTreeNode>> stack;
  std::shared_ptr<HiveTreeNode> root;
  bool extraRoot = false;
};

std::u16string Wide(const XML_Char* text) {
  std::u16string out;
  for (; *text; ++text)
    out.push_back(static_cast<char16_t>(*text));
  return out;
}

bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* state = static_cast<ParseState*>(data);
  auto node = HiveTreeNode::Create(Wide(name));
  // Expat passes names and values alternately and ends the list with a null name, hence the step
  // of two.
  for (int i = 0; attributes[i]; i += 2)
    node->SetAttribute(Wide(attributes[i]), Wide(attributes[i + 1]));
  // Only the document element finds the stack empty; any other element is a child of the innermost
  // open one, and is appended in document order, on which the derived keys depend.
  if (state->stack.empty()) {
    state->root = node;
  } else {
    state->stack.back()->Append(node);
  }
  state->stack.push_back(node);
}

void XMLCALL OnEnd(void* data, const XML_Char*) {
  auto* state = static_cast<ParseState*>(data);
  auto& node = state->stack.back();
  // Text is kept as written (message templates end in line breaks); text
  // made only of white space, the indentation around child elements, is
  // no text.
  const std::u16string& text = node->GetText();
  // Starts true, so an element without text also counts as blank.
  bool blank = true;
  for (char16_t c : text)
    blank = blank && IsSpace(c);
  if (blank)
    node->SetText(std::u16string());
  // Must come last: node refers to this stack entry, and text is read through it.
  state->stack.pop_back();
}

// Expat may deliver one run of text in several calls, without a terminating zero, so each piece is
// copied by its length and appended. Whether the text is blank can therefore be judged only in
// OnEnd.
void XMLCALL OnText(void* data, const XML_Char* text, int length) {
  auto* state = static_cast<ParseState*>(data);
  if (state->stack.empty())
    return;
  std::u16string piece;
  for (int i = 0; i < length; ++i)
    piece.push_back(static_cast<char16_t>(text[i]));
  state->stack.back()->AppendText(piece);
}

// A 128-bit identity from the seed and the node's position (two FNV-1a runs).
HiveKey DerivedKey(const std::string& seed, const std::string& path) {
  HiveKey key;
  // The second start value is the first with its 32-bit halves swapped, so the same input gives
  // two different 64-bit halves. Changing either constant changes every derived identity.
  uint64_t halves[2] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull};
  for (uint64_t& h : halves) {
    // With the seed "a.xml" and the path "/0/2" the bytes hashed are "a.xml|/0/2".
    for (char c : seed + "|" + path) {
      h ^= static_cast<uint8_t>(c);
      h *= 0x100000001b3ull;
    }
    // Folds the high bits into the low ones after the last multiplication.
    h ^= h >> 31;
  }
  // Shifting writes the least significant byte first on any host, so the identity does not depend
  // on the machine that runs the build.
  for (int i = 0; i < 8; ++i) {
    key.guid[i] = static_cast<uint8_t>(halves[0] >> (8 * i));
    key.guid[8 + i] = static_cast<uint8_t>(halves[1] >> (8 * i));
  }
  return key;
}

// Gives the node and everything below it a key, from its GUID attribute or else from its position.
// The root's path is empty and the third child of its first child has "/0/2", so inserting an
// element changes the derived keys of the siblings after it and of their descendants. A GUID on a
// parent does not alter its children's paths. The walk stops at the first malformed GUID, leaving
// the keys already set.
bool AssignKeys(HiveTreeNode& node, const std::string& seed, const std::string& path, std::string* error) {
  std::u16string text = node.GetAttribute(u"GUID");
  if (text.empty()) {
    node.SetKey(DerivedKey(seed, path));
  } else {
    HiveKey key;
    if (!ParseHiveGuid(text, &key)) {
      if (error)
        *error = "malformed GUID attribute at " + path;
      return false;
    }
    node.SetKey(key);
  }
  const auto& children = node.GetChildren();
  for (size_t i = 0; i < children.size(); ++i) {
    if (!AssignKeys(*children[i], seed, path + "/" + std::to_string(i), error))
      return false;
  }
  return true;
}


// Hands the builder blocks that were compiled beforehand. They are found by node address, so a
// node must stay alive from its entry in data until Build has finished.
class DataHooks : public HiveBuildHooks {
public:
  std::map<const HiveSourceNode*, std::vector<uint8_t>> data;
  std::string failures;
  bool Compile(const HiveSourceNode& node, std::vector<uint8_t>& out, std::u16string&) override {
    // A node without an entry adds no data and still counts as a success.
    auto it = data.find(&node);
    if (it != data.end())
      out.insert(out.end(), it->second.begin(), it->second.end());
    return true;
  }
  void OnBuildError(const HiveSourceNode& node, const std::u16string&) override { failures += "compile failed; "; }
};

bool ReadFile(const std::string& path, std::string* content) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return false;
  std::ostringstream buffer;
  buffer << file.rdbuf();
  *content = buffer.str();
  return true;
}

}  // namespace

std::shared_ptr<HiveTreeNode> ReadHiveXmlFile(const std::string& path, std::string* error) {
  std::string xml;
  if (!ReadFile(path, &xml)) {
    if (error)
      *error = "cannot read " + path;
    return nullptr;
  }
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is taken
  // as the file name.
  return ReadHiveXml(xml, path.substr(path.find_last_of('/') + 1), error);
}

// Accepts 32 hex digits without dashes or braces, optionally followed by ':' and a decimal
// instance number. When the digits are good but the suffix is not, the result is false although
// key already holds the identity and instance 0.
bool ParseHiveGuid(const std::u16string& text, HiveKey* key) {
  if (text.size() < 32)
    return false;
  uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) {
    int high = plat::HexDigitValue(text[2 * i]), low = plat::HexDigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0)
      return false;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  // The text is Data1, Data2, Data3 most significant digit first; memory holds
  // those three fields little-endian, then Data4 as written.
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  // Text starting 0011223344556677 gives the bytes 33 22 11 00 55 44 77 66.
  for (int i = 0; i < 16; ++i)
    key->guid[i] = bytes[order[i]];
  key->instance = 0;
  if (text.size() == 32)
    return true;
  // A colon with no digit after it is refused.
  if (text[32] != u':' || text.size() == 33)
    return false;
  uint64_t instance = 0;
  for (size_t i = 33; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9')
      return false;
    instance = instance * 10 + (text[i] - u'0');
    // Checked after each digit, so the 64-bit sum cannot overflow however long the text is:
    // 4294967295 is accepted, 4294967296 is not.
    if (instance > 0xFFFFFFFFull)
      return false;
  }
  key->instance = static_cast<uint32_t>(instance);
  return true;
}

std::shared_ptr<HiveTreeNode> ReadHiveXml(const std::string& xml, const std::string& seed, std::string* error) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (!parser) {
    if (error)
      *error = "cannot create the XML parser";
    return nullptr;
  }
  ParseState state;
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser, OnText);
  // The final 1 says that this is the whole document, so an element left open is an error instead
  // of a wait for more input.
  bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  if (!ok && error) {
    *error = std::string("XML error: ") + XML_ErrorString(XML_GetErrorCode(parser)) + " at line " +
             std::to_string(XML_GetCurrentLineNumber(parser));
  }
  // The error text and line above are read from the parser, so it is freed only after them.
  XML_ParserFree(parser);
  if (!ok || !state.root)
    return nullptr;
  // Keys are assigned once the tree is complete, because they depend on each node's place in it.
  if (!AssignKeys(*state.root, seed, "", error))
    return nullptr;
  return state.root;
}

// The error text is also the result: it is cleared first, and empty at the end means that the
// image passed. Unlike in the readers above, error must not be null.
bool CheckBuiltHive(const std::vector<uint8_t>& image, std::string* error) {
  error->clear();
  HiveImage hive;
  HiveImage::AttachResult result = hive.Attach(image.data(), image.size());
  if (result != HiveImage::Accepted) {
    *error = result == HiveImage::NotAHive ? std::string("the built image is not a hive")
                                           : "the built hive fails its check: " + hive.GetError() + " at offset " +
                                                 std::to_string(hive.GetErrorOffset());
    return false;
  }
  // The only data this tool writes is compiled type information, and the
  // runtime reads every block of its built-in hive as such without a check.
  hive.ForEachRecord([&](uint32_t record) {
    uint32_t length = 0;
    const uint8_t* data = hive.GetData(record, &length);
    TypeInfoBlockView view;
    // Once an error is recorded the remaining records are skipped, so the message names the first
    // bad block. Records without data are passed over.
    if (data && error->empty() && !view.Attach(data, length))
      *error = "the type information at offset " + std::to_string(record) + " fails its check: " + view.GetError();
  });
  return error->empty();
}

// Returns 0 with a summary in message, or 1 with the reason. Arguments are handled in order, and
// roots are added in that order.
int RunHiveBuild(const std::vector<std::string>& args, std::string* message) {
  HiveImageBuilder builder;
  builder.SetStringMode(kHiveStringModeWide);
  DataHooks hooks;
  // Holds every root until Build is done; hooks.data knows its nodes only by address.
  std::vector<std::shared_ptr<HiveTreeNode>> keep;
  std::string output, error;
  auto fail = [&](const std::string& text) {
    *message = text;
    return 1;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An option that lacks its values fails these length tests and ends as an unknown argument.
    if (arg == "--output" && i + 1 < args.size()) {
      output = args[++i];
    } else if (arg == "--align" && i + 1 < args.size()) {
      builder.SetAlignment(static_cast<uint32_t>(std::strtoul(args[++i].c_str(), nullptr, 10)));
    } else if ((arg == "--compiled-typeinfo" || arg == "--tree-typeinfo") && i + 2 < args.size()) {
      // The declarators are evaluated from left to right, so the first value is the GUID and the
      // second the path.
      std::string guid = args[++i], path = args[++i], xml;
      HiveKey key;
      if (!ParseHiveGuid(std::u16string(guid.begin(), guid.end()), &key))
        return fail("malformed GUID " + guid);
      if (!ReadFile(path, &xml))
        return fail("cannot read " + path);
      // A tree's identities are derived from the file name alone (see below).
      bool tree = arg == "--tree-typeinfo";
      auto library = ReadHiveXml(xml, tree ? path.substr(path.find_last_of('/') + 1) : path, &error);
      if (!library)
        return fail(path + ": " + error);
      if (tree) {
        // The library as it stands, its root renamed and given the identity.
        library->SetType(u"TypeInfo");
        // Replaces the key that ReadHiveXml gave the root; the nodes below keep theirs.
        library->SetKey(key);
        if (!builder.AddRoot(library, true, &error))
          return fail(path + ": " + error);
        keep.push_back(library);
        continue;
      }
      // Here the root is an empty node that carries only the identity. The library's content
      // travels as the block in hooks.data, which Compile appends when the builder asks for this
      // node.
      auto node = HiveTreeNode::Create(u"TypeInfo", key);
      std::vector<uint8_t> block;
      if (!WriteTypeInfoBlock(*library, block, &error))
        return fail(path + ": " + error);
      hooks.data[node.get()] = std::move(block);
      if (!builder.AddRoot(node, false, &error))
        return fail(path + ": " + error);
      keep.push_back(node);
    } else if (!arg.empty() && arg[0] != '-') {
      std::string xml;
      if (!ReadFile(arg, &xml))
        return fail("cannot read " + arg);
      // The seed is the file name alone, so the build folder does not change identities.
      std::string seed = arg.substr(arg.find_last_of('/') + 1);
      auto root = ReadHiveXml(xml, seed, &error);
      if (!root)
        return fail(arg + ": " + error);
      if (!builder.AddRoot(root, true, &error))
        return fail(arg + ": " + error);
      keep.push_back(root);
    } else {
      return fail("unknown argument " + arg);
    }
  }
  if (output.empty())
    return fail("no --output given");
  std::vector<uint8_t> image;
  if (!builder.Build(image, &hooks, &error))
    return fail(error);
  // Compile failures are collected by the hooks, so they are looked at even when Build reports
  // success.
  if (!hooks.failures.empty())
    return fail(hooks.failures);
  // Checked before writing, so an image that fails leaves an existing output file as it was.
  if (!CheckBuiltHive(image, &error))
    return fail(error);
  // A result other than zero is an errno value, which strerror turns into text.
  if (int e = plat::WriteFileReplacing(output, image.data(), image.size()))
    return fail("cannot write " + output + ": " + std::strerror(e));
  *message = output + ": " + std::to_string(image.size()) + " bytes, " + std::to_string(builder.GetRootCount()) +
             " roots";
  return 0;
}
