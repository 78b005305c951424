// The SOAP client's model: the reader on fixture descriptions, the accessors
// of the studio's wizard, envelopes written from values, and responses
// decoded back, bad ones included.
#include "comm/DT_Sock_SOAPClient.h"
#include "core/DT_Status.h"
#include "values/DT_Var.h"
#include "values/DT_XsdDateTime.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Reads a fixture as raw bytes. A file that cannot be opened gives an empty string, not an error,
// so the callers' checks on loading are what reveal it.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(COMM_TEST_DIR) + "/fixtures/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string U8(const String& s) { return s.ToUtf8().GetChars(); }

// GoogleTest builds a new object for every test, so each starts with its own client and a freshly
// loaded description. That matters because a mere query can add to the model, as the "Nothing"
// operation below shows.
class SoapModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string text = Fixture("calc.wsdl");
    ASSERT_TRUE(client->LoadWSDLText(text.data(), text.size()));
  }
  Ref<SOAPClient> client = DT_NEW SOAPClient();
};

// Service and operation names are found without regard to case: "calcservice" and "add" reach
// CalcService and Add. The location is the fixture's raw placeholder, since no server is involved
// here.
TEST_F(SoapModelTest, ReadsServicesOperationsParametersAndTypes) {
  std::vector<String> services;
  client->GetServiceNames(services);
  ASSERT_EQ(services.size(), 1u);
  EXPECT_EQ(U8(services[0]), "CalcService");
  EXPECT_EQ(U8(client->GetServiceDocumentation(u"calcservice")), "A calculator for tests");
  EXPECT_EQ(U8(client->GetServiceLocation(u"CalcService")), "LOCATION");
  std::vector<String> methods;
  client->GetMethodNames(u"CalcService", methods);
  std::string joined;
  for (const String& m : methods) joined += U8(m) + ",";
  // Map order, without regard to case.
  EXPECT_EQ(joined, "Add,AddWrapped,Crash,Echo,Fail,GetPerson,Names,NextDay,Ping,Range,Shout,");
  EXPECT_EQ(U8(client->GetMethodSOAPAction(u"CalcService", u"add")), "urn:calc#Add");
  EXPECT_EQ(U8(client->GetMethodDocumentation(u"CalcService", u"Add")), "Adds two numbers");

  struct Case {
    const char16_t* method;
    const char* params;  // name:type of each parameter, then "-> " and the result
  } cases[] = {
      {u"Add", "a:xsd:int b:xsd:int -> return:xsd:int"},
      // The wrapped document shape: the members of the element's sequence.
      {u"AddWrapped", "a:xsd:int b:xsd:int note:xsd:string -> AddWrappedResult:xsd:int"},
      {u"Shout", "text:xsd:string markup: -> return:xsd:string"},
      {u"Ping", "-> :"},
      // Not in the description: asked for, it exists empty.
      {u"Nothing", "-> :"},
  };
  for (const Case& c : cases) {
    // New objects for each case, so nothing from the previous operation can appear in the joined
    // text.
    std::vector<SOAPParam> params;
    SOAPParam result;
    client->GetMethodInfo(u"CalcService", c.method, params, result);
    std::string text;
    for (const SOAPParam& p : params) text += U8(p.name) + ":" + U8(p.type) + " ";
    text += "-> " + U8(result.name) + ":" + U8(result.type);
    EXPECT_EQ(text, c.params) << U8(c.method);
  }
  methods.clear();
  client->GetMethodNames(u"CalcService", methods);
  // Eleven operations were listed above; asking for "Nothing" added the twelfth.
  EXPECT_EQ(methods.size(), 12u);
}

// The expected kinds are 1 for a simple type, 2 for a structure and 3 for an array. An unknown
// name is no failure but kind 0 with everything empty. An empty name is a simple type of category
// "xml", which is what the untyped `markup` parameter of Shout has.
TEST_F(SoapModelTest, TypesAreStructuresArraysAndSimpleTypes) {
  struct Case {
    const char16_t* name;
    int32_t kind;
    const char* category;
    const char* item;
    const char* members;
  } cases[] = {
      {u"tns:Person", 2, "Person", "",
       "name:xsd:string age:xsd:int height:xsd:double member:xsd:boolean nickname:xsd:string friend:tns:Person "},
      {u"tns:IntList", 3, "Array", "xsd:int", ""},
      {u"tns:StringArray", 3, "Array", "xsd:string", ""},
      {u"xsd:int", 1, "int", "", ""},
      {u"xsd:double", 1, "float", "", ""},
      {u"xsd:boolean", 1, "bool", "", ""},
      {u"xsd:dateTime", 1, "date", "", ""},
      {u"", 1, "xml", "", ""},
      {u"never:met", 0, "", "", ""},
  };
  for (const Case& c : cases) {
    SOAPType type;
    client->GetTypeInfo(c.name, type);
    std::string members;
    // Members are joined in the order the model holds them, so a changed order fails as well as a
    // changed type.
    for (const auto& m : type.elements) members += U8(m.first) + ":" + U8(m.second) + " ";
    EXPECT_EQ(type.kind, c.kind) << U8(c.name);
    EXPECT_EQ(U8(type.category), c.category) << U8(c.name);
    EXPECT_EQ(U8(type.itemType), c.item) << U8(c.name);
    EXPECT_EQ(members, c.members) << U8(c.name);
  }
}

TEST(SoapModel, ABindingOfAnotherTransportOrWithoutSoapGivesNoService) {
  Ref<SOAPClient> client = DT_NEW SOAPClient();
  const std::string text = Fixture("otherbinding.wsdl");
  ASSERT_TRUE(client->LoadWSDLText(text.data(), text.size()));
  std::vector<String> services;
  client->GetServiceNames(services);
  EXPECT_TRUE(services.empty());
}

// A text that is not XML fails and leaves the earlier model alone. Well-formed XML with missing
// pieces loads successfully and replaces it, so the service count goes from 1 to 0.
TEST(SoapModel, TextsThatAreNotDescriptionsLeaveTheModelAsItWas) {
  Ref<SOAPClient> client = DT_NEW SOAPClient();
  const std::string good = Fixture("calc.wsdl");
  ASSERT_TRUE(client->LoadWSDLText(good.data(), good.size()));
  const std::string notXml = "this is <not xml";
  EXPECT_FALSE(client->LoadWSDLText(notXml.data(), notXml.size()));
  EXPECT_EQ(U8(Status::GetErrorId()), "DT_ERR_XML_SYNTAX");
  // The error is global state and would otherwise still be set for the checks that follow.
  Status::ClearError(true);
  std::vector<String> services;
  client->GetServiceNames(services);
  EXPECT_EQ(services.size(), 1u);
  // Pieces missing, or a type that names itself through an array: read
  // without a service or a hang.
  const std::string partial =
      "<definitions xmlns='http://schemas.xmlsoap.org/wsdl/' xmlns:x='http://www.w3.org/2001/XMLSchema' "
      "xmlns:t='urn:t' targetNamespace='urn:t'><types><x:schema targetNamespace='urn:t'>"
      "<x:complexType name='Loop'><x:sequence><x:element name='i' type='t:Loop' maxOccurs='unbounded'/>"
      "</x:sequence></x:complexType></x:schema></types><message name='m'><part name='p' type='t:Loop'/></message>"
      "<service name='s'><port name='p' binding='t:none'/></service></definitions>";
  // The service's port names a binding that does not exist, so no service results. Loop is an
  // array of itself, which would never end if the reader expanded item types without a stop.
  EXPECT_TRUE(client->LoadWSDLText(partial.data(), partial.size()));
  services.clear();
  client->GetServiceNames(services);
  EXPECT_TRUE(services.empty());
}

// Envelopes ---------------------------------------------------------------------------------

Var Args(std::initializer_list<Var> values) {
  Var args;
  // The returned value is not used; the call is made for its effect on `args`, before the elements
  // are added.
  args.GetArray();
  int i = 0;
  // The keys are "0", "1" and so on, so arguments are matched to an operation's parameters by
  // position, not by name.
  for (const Var& v : values) args.ElementByName(String(std::to_string(i++).c_str())) = v;
  return args;
}

Var Text(const char16_t* s) {
  Var v;
  v.SetStringW(s);
  return v;
}

// `text` is an xsd:string and gets escaped, while the untyped `markup` goes in as XML. In ASCII a
// character outside the set becomes a decimal reference: U+00E9 is 233 and U+20AC is 8364. U+1F600
// must give the single reference 128512, not one for each half of its surrogate pair.
TEST_F(SoapModelTest, EnvelopesEscapeTextAndKeepTheEncodingsCharacters) {
  struct Case {
    const char16_t* encoding;
    const char* inner;
  } cases[] = {
      {u"", "<text>a&lt;b&amp;c &#233;&#8364;&#128512;</text><markup><b>bold</b></markup>"},
      {u"ASCII", "<text>a&lt;b&amp;c &#233;&#8364;&#128512;</text><markup><b>bold</b></markup>"},
      {u"utf-16", "<text>a&lt;b&amp;c \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</text><markup><b>bold</b></markup>"},
  };
  for (const Case& c : cases) {
    String out;
    // The resolved name goes both to the writer and into the expected XML declaration, so the two
    // cannot disagree.
    const String encoding = SOAPEffectiveEncoding(c.encoding);
    ASSERT_TRUE(client->Model().WriteEnvelope(u"CalcService", u"Shout",
                                              Args({Text(u"a<b&c \u00E9\u20AC\U0001F600"), Text(u"<b>bold</b>")}),
                                              encoding, out));
    const std::string expected = "<?xml version=\"1.0\" encoding=\"" + U8(encoding) +
                                 "\" ?><soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                 "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                                 "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><Shout "
                                 "xmlns=\"urn:calc\">" +
                                 std::string(c.inner) + "</Shout></soap:Body></soap:Envelope>";
    // `U8` converts the finished text for the comparison, which is why the utf-16 row is written
    // with UTF-8 bytes.
    EXPECT_EQ(U8(out), expected);
  }
  // An encoding the client does not take falls back to us-ascii, where references can still carry
  // every character.
  EXPECT_EQ(U8(SOAPEffectiveEncoding(u"latin1")), "us-ascii");
}

// One row for each kind of refusal: too few arguments, an unset value for a structure, and text
// that is no date. Simple parameters differ from the structure: left unset, they are accepted, as
// the last check shows.
TEST_F(SoapModelTest, ArgumentErrorsNameThePathAndWriteNothing) {
  struct Case {
    const char16_t* method;
    Var args;
    const char* reason;
  } cases[] = {
      {u"Add", Args({Text(u"1")}), "Incorrect number of arguments"},
      {u"Echo", Args({Var()}), "Missing required parameter: person"},
      {u"NextDay", Args({Text(u"not a date")}), "Bad parameter format for day, expected Date"},
  };
  for (const Case& c : cases) {
    String out;
    EXPECT_FALSE(client->Model().WriteEnvelope(u"CalcService", c.method, c.args, u"us-ascii", out));
    EXPECT_EQ(U8(Status::GetErrorText()), "Unable to call SOAP method, " + std::string(c.reason) + ".");
    // Cleared after every case, so the next one is judged on its own error.
    Status::ClearError(true);
  }
  // An unset int writes 0, an unset string nothing.
  String out;
  ASSERT_TRUE(client->Model().WriteEnvelope(u"CalcService", u"AddWrapped", Args({Var(), Var(), Var()}), u"us-ascii", out));
  EXPECT_NE(U8(out).find("<a>0</a><b>0</b><note></note>"), std::string::npos) << U8(out);
}

// Responses -----------------------------------------------------------------------------------

std::string Response(const std::string& inner) {
  // Wraps the content in an element R, which is not named after any operation: the decoder finds
  // the result by its place and not by this name. Elements that an href points to can be put
  // beside the result.
  return "<?xml version='1.0'?><soap:Envelope xmlns:soap='http://schemas.xmlsoap.org/soap/envelope/' "
         "xmlns:t='urn:calc'><soap:Body><t:R>" + inner + "</t:R></soap:Body></soap:Envelope>";
}

TEST_F(SoapModelTest, BadResponsesFailWithAReason) {
  // `friend` is itself a Person, so 600 nested levels fit the declared type. The decoder must
  // refuse them by depth, or a peer could drive its recursion as far as it liked.
  std::string deep = "<return>";
  for (int i = 0; i < 600; ++i) deep += "<friend>";
  for (int i = 0; i < 600; ++i) deep += "</friend>";
  deep += "</return>";
  // The 500 row carries a perfectly good result, which shows that the status is judged before the
  // body. In the cyclic row, return leads to p1, whose friend leads to p1 again.
  struct Case {
    const char16_t* method;
    int32_t code;
    std::string body;
    const char* reason;
  } cases[] = {
      {u"Add", 500, Response("<return>1</return>"), "Unexpected response from server, 500"},
      {u"Add", 200,
       "<e:Envelope xmlns:e='http://schemas.xmlsoap.org/soap/envelope/'><e:Body><e:Fault><faultcode>x</faultcode>"
       "<faultstring>it broke</faultstring></e:Fault></e:Body></e:Envelope>",
       "SOAP Fault: it broke"},
      {u"Add", 200, "<e:Envelope xmlns:e='http://schemas.xmlsoap.org/soap/envelope/'><e:Body/></e:Envelope>",
       "SOAP response has no result element"},
      {u"GetPerson", 200, Response("<return href='#nowhere'/>"), "unresolved href"},
      {u"GetPerson", 200,
       Response("<return href='#p1'/><t:Person id='p1'><friend href='#p1'/></t:Person>"), "cyclic href"},
      {u"GetPerson", 200, Response(deep), "SOAP response nested too deeply"},
  };
  for (const Case& c : cases) {
    Var result;
    EXPECT_FALSE(client->Model().DecodeResponse(u"CalcService", c.method, c.code, String(std::to_string(c.code).c_str()),
                                                c.body, result));
    // The cut at 200 characters keeps the output readable if an error text grows long; the
    // expected texts are all shorter.
    EXPECT_EQ(U8(Status::GetErrorText()).substr(0, 200), "Unable to call SOAP method, " + std::string(c.reason) + ".")
        << c.body.substr(0, 200);
    Status::ClearError(true);
  }
  Var result;
  EXPECT_FALSE(client->Model().DecodeResponse(u"CalcService", u"Add", 200, u"200", "garbage <", result));
  // `rfind` with position 0 tests for a prefix. The parser's own message follows the line break
  // and is left open.
  EXPECT_EQ(U8(Status::GetErrorText()).rfind("Unable to call SOAP method, Unable to parse SOAP response:\n", 0), 0u);
  Status::ClearError(true);
  // An operation without output succeeds with an unset result.
  EXPECT_TRUE(client->Model().DecodeResponse(u"CalcService", u"Ping", 200, u"200", Response(""), result));
  EXPECT_EQ(result.GetType(), VarTypeUninit);
}

// A date from the peer reads as the scripts' parseXSDDateTime reads it; a
// field no date can hold gives no date, however many digits it has.
TEST_F(SoapModelTest, DatesFromThePeerReadAsTheScriptsReadThem) {
  // A date alone means midnight, and a time alone falls on 1900-01-01. The hour 4294967306 is 2^32
  // + 10, so arithmetic that wrapped at 32 bits would take it for a valid 10.
  struct Case {
    const char* text;
    const char* date;  // empty: no date
  } cases[] = {
      {"2024-02-01T13:45:07", "2024-02-01T13:45:07"},
      {"2024-02-01", "2024-02-01T00:00:00"},
      {"10:30:00", "1900-01-01T10:30:00"},
      {"2024-13-01T00:00:00", ""},
      {"99999999999999999999-01-01T10:00:00", ""},
      {"2024-01-01T4294967306:00:00", ""},
      {"2024-01-01T-1:00:00", ""},
  };
  for (const Case& c : cases) {
    Var result;
    // Decoding succeeds for the bad dates too: the result still has the date type but holds an
    // invalid date, so a caller has to test `IsValid`.
    ASSERT_TRUE(client->Model().DecodeResponse(u"CalcService", u"NextDay", 200, u"200",
                                               Response(std::string("<return>") + c.text + "</return>"), result));
    ASSERT_EQ(result.GetType(), VarTypeDateTime) << c.text;
    const DateTime date(result.GetDateTime());
    EXPECT_EQ(date.IsValid() ? U8(FormatXsdDateTime(date, false)) : std::string(), c.date) << c.text;
  }
}

TEST_F(SoapModelTest, StructuresFollowHrefsAndConvertSimpleValues) {
  Var result;
  // The friend is a reference to the Person with id "f" beside the result, and must read as though
  // it were written in place.
  ASSERT_TRUE(client->Model().DecodeResponse(
      u"CalcService", u"GetPerson", 200, u"200",
      Response("<return><name>Ann</name><age>41</age><height>1.5</height><member>true</member>"
               "<friend href='#f'/></return><t:Person id='f'><name>Bob</name></t:Person>"),
      result));
  EXPECT_EQ(U8(result[u"name"].GetStringW()), "Ann");
  // The declared types decide how the text is converted: "41" becomes a 32-bit integer and "true"
  // a boolean, rather than strings.
  EXPECT_EQ(result[u"age"].GetType(), VarTypeInt32);
  EXPECT_EQ(result[u"age"].GetInt32(), 41);
  EXPECT_DOUBLE_EQ(result[u"height"].GetDouble(), 1.5);
  EXPECT_EQ(result[u"member"].GetType(), VarTypeBool);
  EXPECT_TRUE(result[u"member"].GetBool());
  // A member missing from the response is absent from the result, not present with an empty value.
  EXPECT_FALSE(result.HasElement(u"nickname"));
  EXPECT_EQ(U8(result[u"friend"][u"name"].GetStringW()), "Bob");
}

}  // namespace
