#!/usr/bin/env python3
"""Generates a query-protocol service model (requests, results, records,
enumerations) from its table. The build runs it; its outputs are build files.

Usage:
  kiv_model_gen.py --list TABLE          print the files it would write
  kiv_model_gen.py TABLE OUTDIR          write them under OUTDIR

The table says everything; nothing is inferred from a name. Format, one item
a line, "#" starts a comment, indentation is for the reader only:

  service    <Name>                      source file <Name>Model.cpp
  namespace  <C++ namespace>             of every generated class
  version    <API version text>          closes every form body
  base       <request base> <header>     the service's request base class
  headers    <include folder>            where the headers go ("X/Y" -> <X/Y/Class.h>)
  metadata   <record>                    the record read from the root's ResponseMetadata
  probe      <Name>                      also write the test probe <headers>/<Name>.h
  operations <Name>                      also write <headers>/<Name>.h: every request and
                                         result header and the operations as one list,
                                         KIV_<NAME>(X) calling X(Operation, Request, Result)
                                         (Result is Kiv::NoResult for "result -")

  enum <Type> <Mapper>                   an enumeration, 0 = NOT_SET
    <Enumerator> <wire text>             numbered from 1 in order

  record <Type> [writer]                 a nested record; "writer": it can stand
    <member>                             in a request list (OutputToStream)

  operation <Name>                       the name sent as Action
    request <Class>
      <member>...
    result <Class> <result element>      or "result -" when it returns nothing
      <member>...

  member:  <Name> <kind> [element=<Element>] [secret]
  kind:    string | int32 | int64 | double | bool | timestamp
           | enum <Type> | record <Type>
           | list <item kind> [<Type>] <item element>
  <Name> names the accessors (Get<Name>, Set<Name>, <Name>HasBeenSet,
  Add<Name>), the form key and, unless element= says otherwise, the element.
  "secret" (request members: passwords) keeps the member in the body and out
  of the query string DumpBodyToUrl writes.

The probe (tests only) maps each request's member names to setters that fill
them from one set of sample values, so a test can set every member of every
request from its own list of names, kinds and orders; and it reads each result
from a reply into one line of text (members in order as "Name=value;", records
in braces with only their set members, lists in brackets, timestamps in ISO
8601 or "invalid", enumerations as numbers), so a test can compare a reply it
wrote with the values it expects.
"""
import os
import sys

SCALARS = {
    "string": ("std::string", "std::string()"),
    "int32": ("std::int32_t", "0"),
    "int64": ("std::int64_t", "0"),
    "double": ("double", "0.0"),
    "bool": ("bool", "false"),
    "timestamp": ("Kiv::Utils::DateTime", None),
}


class TableError(Exception):
    pass


class Member:
    def __init__(self, words, where):
        self.name = words[0]
        self.secret = "secret" in words[1:]
        rest = [w for w in words[1:] if not w.startswith("element=") and w != "secret"]
        extra = [w for w in words[1:] if w.startswith("element=")]
        self.element = extra[0][len("element="):] if extra else self.name
        if not rest:
            raise TableError("%s: member %s has no kind" % (where, self.name))
        self.list = rest[0] == "list"
        if self.list:
            rest = rest[1:]
            if len(rest) < 2:
                raise TableError("%s: list %s needs an item kind and an item element" % (where, self.name))
            self.item = rest[-1]
            rest = rest[:-1]
        self.kind = rest[0]
        self.type_name = None
        if self.kind in ("enum", "record"):
            if len(rest) != 2:
                raise TableError("%s: %s %s needs its type" % (where, self.kind, self.name))
            self.type_name = rest[1]
        elif self.kind not in SCALARS or len(rest) != 1:
            raise TableError("%s: unknown kind %s of %s" % (where, " ".join(rest), self.name))

    @property
    def field(self):
        return "m_" + self.name[0].lower() + self.name[1:]

    @property
    def flag(self):
        return self.field + "HasBeenSet"

    def item_type(self, model):
        if self.kind in SCALARS:
            return SCALARS[self.kind][0]
        return model.qualify(self.type_name)

    def cpp_type(self, model):
        item = self.item_type(model)
        return "std::vector<%s>" % item if self.list else item

    def default(self, model):
        if self.list:
            return None
        if self.kind in SCALARS:
            return SCALARS[self.kind][1]
        if self.kind == "enum":
            return "%s::NOT_SET" % model.qualify(self.type_name)
        return None


class Model:
    def __init__(self):
        self.settings = {}
        self.enums = []  # (type, mapper, [(enumerator, wire)])
        self.records = []  # (type, writer, [members])
        self.operations = []  # dict

    def qualify(self, name):
        return self.settings["namespace"] + "::" + name

    def header(self, name):
        return "%s/%s.h" % (self.settings["headers"], name)


def parse(path):
    model = Model()
    current = None  # list receiving members or enumerators
    operation = None
    with open(path, encoding="utf-8") as table:
        for number, raw in enumerate(table, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            where = "%s:%d" % (path, number)
            words = line.split()
            head = words[0]
            if head in ("service", "namespace", "version", "headers", "metadata", "probe", "operations"):
                model.settings[head] = words[1]
                current = None
            elif head == "base":
                model.settings["base"] = words[1]
                model.settings["base_header"] = words[2]
                current = None
            elif head == "enum":
                current = []
                model.enums.append((words[1], words[2], current))
            elif head == "record":
                current = []
                model.records.append((words[1], "writer" in words[2:], current))
            elif head == "operation":
                operation = {"name": words[1], "request": None, "result": None,
                             "request_members": [], "result_members": []}
                model.operations.append(operation)
                current = None
            elif head == "request":
                operation["request"] = words[1]
                current = operation["request_members"]
            elif head == "result":
                if words[1] == "-":
                    current = None
                else:
                    operation["result"] = words[1]
                    operation["result_element"] = words[2]
                    current = operation["result_members"]
            elif current is not None and model.enums and current is model.enums[-1][2]:
                if len(words) != 2:
                    raise TableError("%s: an enumerator is a name and its wire text" % where)
                current.append((words[0], words[1]))
            elif current is not None:
                current.append(Member(words, where))
            else:
                raise TableError("%s: %s stands outside any block" % (where, head))
    for key in ("service", "namespace", "version", "base", "headers", "metadata"):
        if key not in model.settings:
            raise TableError("%s: no %s line" % (path, key))
    return model


def outputs(model):
    names = [e[0] for e in model.enums] + [r[0] for r in model.records]
    for op in model.operations:
        names.append(op["request"])
        if op["result"]:
            names.append(op["result"])
    for extra in ("probe", "operations"):
        if extra in model.settings:
            names.append(model.settings[extra])
    return [model.header(n) for n in names] + ["%sModel.cpp" % model.settings["service"]]


def namespace_open(model):
    parts = model.settings["namespace"].split("::")
    return "".join("namespace %s {\n" % p for p in parts), "}" * len(parts) + "\n"


def guard(model, name):
    return ("KIV_GEN_" + model.settings["headers"].replace("/", "_") + "_" + name + "_H").upper()


def includes_for(model, members):
    wanted = set()
    for m in members:
        if m.kind in ("enum", "record"):
            wanted.add(m.type_name)
    return ['#include "%s"' % model.header(n) for n in sorted(wanted)]


def accessors(model, member, setters):
    t = member.cpp_type(model)
    lines = ["    const %s& Get%s() const { return %s; }" % (t, member.name, member.field)]
    if setters:
        lines.append("    bool %sHasBeenSet() const { return %s; }" % (member.name, member.flag))
        lines.append("    void Set%s(const %s& in_value) { %s = in_value; %s = true; }"
                     % (member.name, t, member.field, member.flag))
        if member.list:
            lines.append("    void Add%s(const %s& in_value) { %s.push_back(in_value); %s = true; }"
                         % (member.name, member.item_type(model), member.field, member.flag))
    return lines


def fields(model, members, flags):
    lines = []
    for m in members:
        default = m.default(model)
        init = " = %s" % default if default and default != "std::string()" else ""
        lines.append("    %s %s%s;" % (m.cpp_type(model), m.field, init))
        if flags:
            lines.append("    bool %s = false;" % m.flag)
    return lines


def enum_header(model, enum):
    name, mapper, values = enum
    ns_open, ns_close = namespace_open(model)
    body = ["#ifndef %s" % guard(model, name), "#define %s" % guard(model, name), "",
            "// Generated from the service table; do not edit.", "",
            "#include <cstdint>", "#include <string>", "", ns_open.rstrip(),
            "enum class %s : std::int32_t" % name, "{", "    NOT_SET,"]
    body += ["    %s," % enumerator for enumerator, _ in values]
    body += ["};", "", "namespace %s" % mapper, "{"]
    body += ["extern const std::int32_t %s_HASH;" % enumerator for enumerator, _ in values]
    body += ["/// The value of a wire name; an unknown name is kept in the overflow container.",
             "%s Get%sForName(const std::string& in_name);" % (name, name),
             "std::string GetNameFor%s(%s in_value);" % (name, name), "}", ns_close.rstrip(), "", "#endif", ""]
    return "\n".join(body)


def enum_source(model, enum):
    name, mapper, values = enum
    out = ["namespace %s" % mapper, "{"]
    for enumerator, wire in values:
        out.append('const std::int32_t %s_HASH = Kiv::Utils::HashingUtils::HashString("%s");' % (enumerator, wire))
    out += ["%s Get%sForName(const std::string& in_name)" % (name, name), "{",
            "    const std::int32_t hash = Kiv::Utils::HashingUtils::HashString(in_name.c_str());"]
    for enumerator, _ in values:
        out += ["    if (hash == %s_HASH)" % enumerator, "    {",
                "        return %s::%s;" % (name, enumerator), "    }"]
    out += ["    Kiv::Utils::EnumParseOverflowContainer* overflow = Kiv::GetEnumOverflowContainer();",
            "    if (overflow)", "    {", "        overflow->StoreOverflow(hash, in_name);",
            "        return static_cast<%s>(hash);" % name, "    }",
            "    return %s::NOT_SET;" % name, "}", "",
            "std::string GetNameFor%s(%s in_value)" % (name, name), "{", "    switch (in_value)", "    {"]
    for enumerator, wire in values:
        out += ["    case %s::%s:" % (name, enumerator), '        return "%s";' % wire]
    out += ["    default:", "        break;", "    }",
            "    Kiv::Utils::EnumParseOverflowContainer* overflow = Kiv::GetEnumOverflowContainer();",
            "    return overflow ? overflow->RetrieveOverflow(static_cast<std::int32_t>(in_value)) : std::string();",
            "}", "}", ""]
    return "\n".join(out)


def write_member(model, m, key_expr, stream):
    """Statements writing one set member under the key expression."""
    if m.list:
        if m.kind == "record":
            return ["Kiv::Query::WriteRecordList(%s, %s, %s);" % (stream, key_expr, m.field)]
        if m.kind == "enum":
            mapper = dict((e[0], e[1]) for e in model.enums)[m.type_name]
            return ["{", "    std::size_t index = 1;", "    for (const auto& item : %s)" % m.field, "    {",
                    "        Kiv::Query::WriteEnumName(%s, Kiv::Query::ListItemKey(%s, index++), %s::GetNameFor%s(item));"
                    % (stream, key_expr, mapper, m.type_name), "    }", "}"]
        return ["Kiv::Query::WriteList(%s, %s, %s);" % (stream, key_expr, m.field)]
    if m.kind == "enum":
        mapper = dict((e[0], e[1]) for e in model.enums)[m.type_name]
        return ["Kiv::Query::WriteEnumName(%s, %s, %s::GetNameFor%s(%s));"
                % (stream, key_expr, mapper, m.type_name, m.field)]
    if m.kind == "record":
        raise TableError("a single record member (%s) cannot be written in a request" % m.name)
    return ["Kiv::Query::WriteValue(%s, %s, %s);" % (stream, key_expr, m.field)]


def read_member(model, m, node, flag):
    """Statements reading one member from the parent node, setting the flag when read."""
    set_flag = ("%s = true;" % m.flag) if flag else ""
    if m.kind == "enum":
        mapper = dict((e[0], e[1]) for e in model.enums)[m.type_name]
        convert = "%s::Get%sForName(Kiv::Query::ReadText(in_node))" % (mapper, m.type_name)
        if m.list:
            call = ('Kiv::Query::ReadListWith(%s, "%s", "%s", %s, [](const Kiv::Utils::Xml::XmlNode& in_node, %s& out_value) { out_value = %s; })'
                    % (node, m.element, m.item, m.field, m.item_type(model), convert))
            return ["if (%s)" % call, "{", "    " + set_flag, "}"] if flag else [call + ";"]
        # The child gets its own name: "in_node" would shadow the parent it is taken from.
        single = "%s::Get%sForName(Kiv::Query::ReadText(child))" % (mapper, m.type_name)
        return ["{", '    Kiv::Utils::Xml::XmlNode child = %s.FirstChild("%s");' % (node, m.element),
                "    if (!child.IsNull())", "    {", "        %s = %s;" % (m.field, single),
                "        " + set_flag, "    }", "}"]
    if m.list:
        call = 'Kiv::Query::ReadList(%s, "%s", "%s", %s)' % (node, m.element, m.item, m.field)
    else:
        call = 'Kiv::Query::ReadMember(%s, "%s", %s)' % (node, m.element, m.field)
    return ["if (%s)" % call, "{", "    " + set_flag, "}"] if flag else [call + ";"]


def record_header(model, record):
    name, writer, members = record
    ns_open, ns_close = namespace_open(model)
    out = ["#ifndef %s" % guard(model, name), "#define %s" % guard(model, name), "",
           "// Generated from the service table; do not edit.", "",
           '#include "CloudClient/core/utils/DateTime.h"', '#include "CloudClient/core/utils/Xml.h"']
    out += includes_for(model, members)
    out += ["", "#include <cstdint>", "#include <ostream>", "#include <string>", "#include <vector>", "",
            ns_open.rstrip(), "class %s" % name, "{", "public:", "    %s() = default;" % name,
            "    %s(const Kiv::Utils::Xml::XmlNode& in_node);" % name,
            "    /// Reads the members whose elements are present; a null element changes nothing.",
            "    %s& operator=(const Kiv::Utils::Xml::XmlNode& in_node);" % name]
    if writer:
        out += ["    /// Writes the set members as a request list item.",
                "    void OutputToStream(std::ostream& io_out, const char* in_prefix, unsigned in_index, const char* in_suffix) const;"]
    out.append("")
    for m in members:
        out += accessors(model, m, True)
    out += ["", "private:"] + fields(model, members, True) + ["};", ns_close.rstrip(), "", "#endif", ""]
    return "\n".join(out)


def record_source(model, record):
    name, writer, members = record
    out = ["%s::%s(const Kiv::Utils::Xml::XmlNode& in_node)" % (name, name), "{", "    *this = in_node;", "}", "",
           "%s& %s::operator=(const Kiv::Utils::Xml::XmlNode& in_node)" % (name, name), "{",
           "    if (in_node.IsNull())", "    {", "        return *this;", "    }"]
    for m in members:
        out += ["    " + line for line in read_member(model, m, "in_node", True)]
    out += ["    return *this;", "}", ""]
    if writer:
        out += ["void %s::OutputToStream(std::ostream& io_out, const char* in_prefix, unsigned in_index, const char* in_suffix) const" % name,
                "{"]
        for m in members:
            key = 'Kiv::Query::RecordMemberKey(in_prefix, in_index, in_suffix, "%s")' % m.name
            out += ["    if (%s)" % m.flag, "    {"]
            out += ["        " + line for line in write_member(model, m, key, "io_out")]
            out += ["    }"]
        out += ["}", ""]
    return "\n".join(out)


def request_header(model, op):
    name = op["request"]
    members = op["request_members"]
    ns_open, ns_close = namespace_open(model)
    out = ["#ifndef %s" % guard(model, name), "#define %s" % guard(model, name), "",
           "// Generated from the service table; do not edit.", "",
           '#include "%s"' % model.settings["base_header"], '#include "CloudClient/core/http/URI.h"',
           '#include "CloudClient/core/utils/DateTime.h"']
    out += includes_for(model, members)
    out += ["", "#include <cstdint>", "#include <string>", "#include <vector>", "", ns_open.rstrip(),
            "class %s : public %s" % (name, model.settings["base"]), "{", "public:",
            '    const char* GetServiceRequestName() const override { return "%s"; }' % op["name"],
            "    /// Action, the set members in order, Version.",
            "    std::string SerializePayload() const override;", ""]
    for m in members:
        out += accessors(model, m, True)
    out += ["", "protected:", "    /// The query string carries no secret member.",
            "    void DumpBodyToUrl(Kiv::Http::URI& io_uri) const override;", "", "private:"]
    if has_secrets(op):
        out.append("    std::string WriteForm(bool in_withSecrets) const;")
    out += fields(model, members, True) + ["};", ns_close.rstrip(), "", "#endif", ""]
    return "\n".join(out)


def has_secrets(op):
    return any(m.secret for m in op["request_members"])


def request_source(model, op):
    name = op["request"]
    secrets = has_secrets(op)
    if secrets:
        out = ["std::string %s::SerializePayload() const" % name, "{", "    return WriteForm(true);", "}", "",
               "std::string %s::WriteForm(bool in_withSecrets) const" % name, "{"]
    else:
        out = ["std::string %s::SerializePayload() const" % name, "{"]
    out += ["    std::ostringstream body;", '    Kiv::Query::WriteAction(body, "%s");' % op["name"]]
    for m in op["request_members"]:
        condition = "in_withSecrets && %s" % m.flag if m.secret else m.flag
        out += ["    if (%s)" % condition, "    {"]
        out += ["        " + line for line in write_member(model, m, '"%s"' % m.name, "body")]
        out += ["    }"]
    out += ['    Kiv::Query::WriteVersion(body, "%s");' % model.settings["version"], "    return body.str();", "}", "",
            "void %s::DumpBodyToUrl(Kiv::Http::URI& io_uri) const" % name, "{",
            "    io_uri.SetQueryString(%s);" % ("WriteForm(false)" if secrets else "SerializePayload()"), "}", ""]
    return "\n".join(out)


def result_header(model, op):
    name = op["result"]
    members = op["result_members"]
    metadata = model.settings["metadata"]
    ns_open, ns_close = namespace_open(model)
    out = ["#ifndef %s" % guard(model, name), "#define %s" % guard(model, name), "",
           "// Generated from the service table; do not edit.", "",
           '#include "CloudClient/core/VelmarWebServiceResult.h"', '#include "CloudClient/core/utils/DateTime.h"',
           '#include "CloudClient/core/utils/Xml.h"', '#include "%s"' % model.header(metadata)]
    out += [line for line in includes_for(model, members) if line != '#include "%s"' % model.header(metadata)]
    out += ["", "#include <cstdint>", "#include <string>", "#include <vector>", "", ns_open.rstrip(),
            "class %s" % name, "{", "public:", "    %s() = default;" % name,
            "    %s(const Kiv::VelmarWebServiceResult<Kiv::Utils::Xml::XmlDocument>& in_result);" % name,
            "    /// Reads the members from the result element, the metadata from the root.",
            "    %s& operator=(const Kiv::VelmarWebServiceResult<Kiv::Utils::Xml::XmlDocument>& in_result);" % name, ""]
    for m in members:
        out += accessors(model, m, False)
    out += ["    const %s& GetResponseMetadata() const { return m_responseMetadata; }" % metadata, "", "private:"]
    out += fields(model, members, False)
    out += ["    %s m_responseMetadata;" % metadata, "};", ns_close.rstrip(), "", "#endif", ""]
    return "\n".join(out)


def result_source(model, op):
    name = op["result"]
    out = ["%s::%s(const Kiv::VelmarWebServiceResult<Kiv::Utils::Xml::XmlDocument>& in_result)" % (name, name), "{",
           "    *this = in_result;", "}", "",
           "%s& %s::operator=(const Kiv::VelmarWebServiceResult<Kiv::Utils::Xml::XmlDocument>& in_result)" % (name, name),
           "{", "    const Kiv::Utils::Xml::XmlDocument& document = in_result.GetPayload();",
           '    Kiv::Utils::Xml::XmlNode resultNode = Kiv::Query::FindResultNode(document, "%s");' % op["result_element"],
           "    if (!resultNode.IsNull())", "    {"]
    for m in op["result_members"]:
        out += ["        " + line for line in read_member(model, m, "resultNode", False)]
    out += ["    }", "    if (!document.GetRootElement().IsNull())", "    {",
            "        m_responseMetadata = Kiv::Query::FindResponseMetadata(document);",
            '        Kiv::Query::LogRequestId("%s::%s", m_responseMetadata.GetRequestId());'
            % (model.settings["namespace"], name), "    }", "    return *this;", "}", ""]
    return "\n".join(out)


def probe_value(model, kind, type_name):
    """The sample value of one kind, from the probe's Values."""
    if kind == "string":
        return "in_values.text"
    if kind == "int32":
        return "in_values.int32"
    if kind == "int64":
        return "in_values.int64"
    if kind == "double":
        return "in_values.real"
    if kind == "bool":
        return "in_values.boolean"
    if kind == "timestamp":
        return "in_values.time"
    if kind == "enum":
        return "static_cast<%s>(in_values.enumValue)" % model.qualify(type_name)
    raise TableError("the probe has no value of kind %s" % kind)


def probe_record_filler(model, record):
    name, _, members = record
    out = ["inline %s Fill%s(const Values& in_values)" % (model.qualify(name), name), "{",
           "    %s item;" % model.qualify(name)]
    for m in members:
        if m.list or m.kind == "record":
            raise TableError("the probe fills only scalar members of writer records (%s.%s)" % (name, m.name))
        out.append("    item.Set%s(%s);" % (m.name, probe_value(model, m.kind, m.type_name)))
    out += ["    return item;", "}", ""]
    return out


def probe_setter(model, op, m):
    cast = "static_cast<%s&>(io_request)" % model.qualify(op["request"])
    if m.list and m.kind == "record":
        body = ["%s.Add%s(Fill%s(in_values));" % (cast, m.name, m.type_name)] * 2
    elif m.list:
        body = ['%s.Add%s(%s + "1");' % (cast, m.name, probe_value(model, m.kind, m.type_name)),
                '%s.Add%s(%s + "2");' % (cast, m.name, probe_value(model, m.kind, m.type_name))]
    else:
        body = ["%s.Set%s(%s);" % (cast, m.name, probe_value(model, m.kind, m.type_name))]
    return (['        {"%s", [](Kiv::VelmarSerializableWebServiceRequest& io_request, const Values& in_values) {'
             % m.name] + ["            " + line for line in body] + ["        }},"])


def dump_value(model, kind, expr):
    if kind == "record":
        return ["Dump(io_out, %s);" % expr]
    if kind == "string":
        return ["io_out << %s;" % expr]
    if kind == "bool":
        return ['io_out << (%s ? "true" : "false");' % expr]
    if kind == "timestamp":
        return ['io_out << (%s.WasParseSuccessful() ? %s.ToGmtString(Kiv::Utils::DateFormat::ISO_8601) : "invalid");'
                % (expr, expr)]
    if kind == "enum":
        return ["io_out << static_cast<std::int32_t>(%s);" % expr]
    return ["io_out << %s;" % expr]


def dump_members(model, members, obj, flags):
    out = []
    for m in members:
        getter = "%s.Get%s()" % (obj, m.name)
        body = ['io_out << "%s=";' % m.name]
        if m.list:
            body += ['io_out << "[";', "bool first = true;", "for (const auto& item : %s)" % getter, "{",
                     '    io_out << (first ? "" : ",");', "    first = false;"]
            body += ["    " + line for line in dump_value(model, m.kind, "item")]
            body += ["}", 'io_out << "]";']
        else:
            body += dump_value(model, m.kind, getter)
        body.append('io_out << ";";')
        if flags:
            out += ["    if (%s.%sHasBeenSet())" % (obj, m.name), "    {"] + ["        " + b for b in body] + ["    }"]
        else:
            out += ["    {"] + ["        " + b for b in body] + ["    }"]
    return out


def probe_dumps(model):
    out = []
    for name, _, _ in model.records:
        out.append("inline void Dump(std::ostream& io_out, const %s& in_value);" % model.qualify(name))
    out.append("")
    for name, _, members in model.records:
        out += ["inline void Dump(std::ostream& io_out, const %s& in_value)" % model.qualify(name), "{",
                '    io_out << "{";']
        out += dump_members(model, members, "in_value", True)
        out += ['    io_out << "}";', "}", ""]
    out += ["struct ResultProbe", "{", "    const char* operation;",
            "    std::function<std::string(const Kiv::VelmarWebServiceResult<Kiv::Utils::Xml::XmlDocument>&)> read;",
            "};", "", "inline std::vector<ResultProbe> Results()", "{", "    std::vector<ResultProbe> probes;"]
    for op in model.operations:
        if not op["result"]:
            continue
        out += ["    probes.push_back(ResultProbe{\"%s\"," % op["name"],
                "        [](const Kiv::VelmarWebServiceResult<Kiv::Utils::Xml::XmlDocument>& in_reply) {",
                "            %s result(in_reply);" % model.qualify(op["result"]),
                "            std::ostringstream text;", "            text.imbue(std::locale::classic());",
                "            std::ostream& io_out = text;"]
        out += ["        " + line for line in dump_members(model, op["result_members"], "result", False)]
        out += ['            io_out << "ResponseMetadata=";', "            Dump(io_out, result.GetResponseMetadata());",
                "            return text.str();", "        }});"]
    out += ["    return probes;", "}"]
    return out


def probe_header(model):
    name = model.settings["probe"]
    ns = model.settings["namespace"] + "::Probe"
    out = ["#ifndef %s" % guard(model, name), "#define %s" % guard(model, name), "",
           "// Generated from the service table for tests; do not edit.", ""]
    out += ['#include "%s"' % model.header(op["request"]) for op in model.operations]
    out += ['#include "%s"' % model.header(op["result"]) for op in model.operations if op["result"]]
    out += ["", "#include <cstdint>", "#include <functional>", "#include <locale>", "#include <map>", "#include <memory>",
            "#include <ostream>", "#include <sstream>",
            "#include <string>", "#include <vector>", "", "namespace %s" % ns, "{",
            "/// One sample value per kind; a list of texts gets the text with \"1\" and \"2\" appended,",
            "/// a list of records two records with every member set.",
            "struct Values", "{", "    std::string text;", "    std::int32_t int32 = 0;", "    std::int64_t int64 = 0;",
            "    double real = 0.0;", "    bool boolean = false;", "    Kiv::Utils::DateTime time;",
            "    std::int32_t enumValue = 0;", "};", "",
            "using Setter = std::function<void(Kiv::VelmarSerializableWebServiceRequest&, const Values&)>;", "",
            "struct RequestProbe", "{", "    const char* operation;",
            "    std::function<std::unique_ptr<Kiv::VelmarSerializableWebServiceRequest>()> make;",
            "    std::map<std::string, Setter> setters;", "};", ""]
    for record in model.records:
        if record[1]:
            out += probe_record_filler(model, record)
    out += ["inline std::vector<RequestProbe> Requests()", "{", "    std::vector<RequestProbe> probes;"]
    for op in model.operations:
        out += ["    probes.push_back(RequestProbe{\"%s\"," % op["name"],
                "        []() -> std::unique_ptr<Kiv::VelmarSerializableWebServiceRequest> { return std::make_unique<%s>(); },"
                % model.qualify(op["request"]), "        {"]
        for m in op["request_members"]:
            out += ["    " + line for line in probe_setter(model, op, m)]
        out += ["        }});"]
    out += ["    return probes;", "}", ""]
    out += probe_dumps(model)
    out += ["}", "", "#endif", ""]
    return "\n".join(out)


def operations_macro(name):
    """TalvenorOperations -> KIV_TALVENOR_OPERATIONS."""
    words = []
    for c in name:
        if c.isupper() and words:
            words.append("_")
        words.append(c.upper())
    return "KIV_" + "".join(words)


def operations_header(model):
    name = model.settings["operations"]
    out = ["#ifndef %s" % guard(model, name), "#define %s" % guard(model, name), "",
           "// Generated from the service table; do not edit.", "",
           '#include "CloudClient/core/VelmarWebServiceRequest.h"']
    out += ['#include "%s"' % model.header(op["request"]) for op in model.operations]
    out += ['#include "%s"' % model.header(op["result"]) for op in model.operations if op["result"]]
    out += ["", "/// Every operation in table order: X(operation, request class, result class)."]
    lines = []
    for op in model.operations:
        result = model.qualify(op["result"]) if op["result"] else "Kiv::NoResult"
        lines.append("    X(%s, %s, %s)" % (op["name"], model.qualify(op["request"]), result))
    out.append("#define %s(X) \\" % operations_macro(name))
    out += [line + " \\" for line in lines[:-1]] + [lines[-1]]
    out += ["", "#endif", ""]
    return "\n".join(out)


def source(model):
    ns_open, ns_close = namespace_open(model)
    extras = [model.header(model.settings.get(extra, "")) for extra in ("probe", "operations")]
    heads = sorted(set(outputs(model)[:-1]) - set(extras))
    out = ["// Generated from the service table; do not edit.", ""]
    out += ['#include "%s"' % h for h in heads]
    out += ['#include "CloudClient/core/query/QueryProtocol.h"',
            '#include "CloudClient/core/utils/EnumParseOverflowContainer.h"',
            '#include "CloudClient/core/utils/HashingUtils.h"', "", "#include <sstream>", "", ns_open.rstrip()]
    for enum in model.enums:
        out.append(enum_source(model, enum))
    for record in model.records:
        out.append(record_source(model, record))
    for op in model.operations:
        out.append(request_source(model, op))
        if op["result"]:
            out.append(result_source(model, op))
    out.append(ns_close)
    return "\n".join(out)


def check(model):
    enums = set(e[0] for e in model.enums)
    records = set(r[0] for r in model.records)
    writers = set(r[0] for r in model.records if r[1])
    if model.settings["metadata"] not in records:
        raise TableError("the metadata record %s is not in the table" % model.settings["metadata"])
    every = [(r[0], m) for r in model.records for m in r[2]]
    for op in model.operations:
        if not op["request"]:
            raise TableError("operation %s has no request" % op["name"])
        every += [(op["request"], m) for m in op["request_members"]]
        every += [(op["result"], m) for m in op["result_members"]]
        for m in op["request_members"]:
            if m.kind == "record" and (not m.list or m.type_name not in writers):
                raise TableError("%s.%s: a request carries only lists of records marked writer" % (op["request"], m.name))
    for owner, m in every:
        if m.kind == "enum" and m.type_name not in enums:
            raise TableError("%s.%s: no enum %s" % (owner, m.name, m.type_name))
        if m.kind == "record" and m.type_name not in records:
            raise TableError("%s.%s: no record %s" % (owner, m.name, m.type_name))
    for owner, m in every:
        if m.secret and (m.kind != "string" or m.list or owner not in [op["request"] for op in model.operations]):
            raise TableError("%s.%s: only a request's string member can be secret" % (owner, m.name))
    for name, writer, members in model.records:
        if writer:
            for m in members:
                if m.kind == "record":
                    raise TableError("%s.%s: a writer record holds no record member" % (name, m.name))


def main(argv):
    if len(argv) == 3 and argv[1] == "--list":
        model = parse(argv[2])
        check(model)
        print(";".join(outputs(model)))
        return 0
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    model = parse(argv[1])
    check(model)
    outdir = argv[2]
    files = {}
    for enum in model.enums:
        files[model.header(enum[0])] = enum_header(model, enum)
    for record in model.records:
        files[model.header(record[0])] = record_header(model, record)
    for op in model.operations:
        files[model.header(op["request"])] = request_header(model, op)
        if op["result"]:
            files[model.header(op["result"])] = result_header(model, op)
    if "probe" in model.settings:
        files[model.header(model.settings["probe"])] = probe_header(model)
    if "operations" in model.settings:
        files[model.header(model.settings["operations"])] = operations_header(model)
    files["%sModel.cpp" % model.settings["service"]] = source(model)
    for relative, text in files.items():
        path = os.path.join(outdir, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as new:
            new.write(text)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except TableError as error:
        print("kiv_model_gen: %s" % error, file=sys.stderr)
        sys.exit(1)
