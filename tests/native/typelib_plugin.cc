// A plug-in library of automation classes with a registered type library,
// as a vendor would ship one: it creates its objects and answers its type
// library in versions 1.0, 2.1 and 3.0.
//   Gauge (2.1):  default IGauge, events IGaugeEvents
//   Dial (1.0):   default IGauge, and IDialExtra without flags
//   Meter (3.0):  default IGauge only
#include <cstdint>

#include "platform/automation/AutoTypeInfo.h"

namespace {

// Serves two exported entry points: one hands out an automation object, the other builds the type
// library of the requested version anew at each call. The library is first described in an
// AutoTypeLibSpec, whose classes refer to their interfaces by index, so the order in which types
// are appended carries meaning. CreateAutoTypeLib then turns the finished description into the
// object handed out.
plat::ClassId Id(const char16_t* text) {
  plat::ClassId id;
  plat::ParseClassId(text, &id);
  return id;
}

// Any member name is answered with AR_UNKNOWNNAME, even level and reset, which the type library
// describes.
class Gauge : public plat::AutoObject {
public:
  const char16_t* ClassName() const override { return u"Test.Gauge"; }
  int32_t Invoke(const char16_t*, uint32_t, const plat::AutoValue*, size_t, plat::AutoValue*) override {
    return plat::AR_UNKNOWNNAME;
  }
};

plat::AutoTypeSpec Interface(const char16_t* name, const char16_t* guid, std::vector<plat::AutoMemberDesc> members) {
  return {name, Id(guid), plat::ATK_DISPATCH, std::move(members), {}};
}

// A class has no members of its own; it lists the interfaces it implements as pairs of an index
// into spec.types and flags.
plat::AutoTypeSpec Class(const char16_t* name, const char16_t* guid, std::vector<plat::AutoImplSpec> implemented) {
  return {name, Id(guid), plat::ATK_COCLASS, {}, std::move(implemented)};
}

}  // namespace

// The class id is ignored, so any class registered with this plug-in yields a Gauge object.
extern "C" int32_t MorvaneCreateAutoObject(const uint8_t[16], plat::AutoObject** out) {
  *out = new Gauge;
  return plat::AR_OK;
}

extern "C" int32_t MorvaneGetTypeLib(const uint8_t libId[16], uint16_t major, uint16_t minor,
                                     plat::AutoTypeLib** out) {
  plat::AutoTypeLibSpec spec;
  // The library takes on the id it was asked for, so that id is not repeated in this file.
  for (int i = 0; i < 16; i++)
    spec.guid.bytes[i] = libId[i];
  spec.major = major;
  spec.minor = minor;
  // 0: IGauge, 1: IGaugeEvents, 2: IDialExtra
  spec.types.push_back(Interface(u"IGauge", u"{A1B2C3D4-0001-4000-8000-000000000017}",
                                 {{u"level", 1, plat::AI_PROPERTYGET}, {u"level", 1, plat::AI_PROPERTYPUT},
                                  {u"reset", 2, plat::AI_METHOD}}));
  spec.types.push_back(Interface(u"IGaugeEvents", u"{A1B2C3D4-0002-4000-8000-000000000017}",
                                 {{u"Changed", 1, plat::AI_METHOD}}));
  spec.types.push_back(Interface(u"IDialExtra", u"{A1B2C3D4-0003-4000-8000-000000000017}", {}));
  // The class is appended after the three interfaces and gets index 3, so 0 to 2 in its list mean
  // the types above. Inserting an interface before them would shift these numbers.
  if (major == 2 && minor == 1) {
    spec.name = u"Gauge Library 2.1";
    spec.types.push_back(Class(u"Gauge", u"{A1B2C3D4-1000-4000-8000-000000000017}",
                               {{1, plat::AIF_DEFAULT | plat::AIF_SOURCE}, {0, plat::AIF_DEFAULT}}));
  } else if (major == 1 && minor == 0) {
    spec.name = u"Gauge Library 1.0";
    spec.types.push_back(Class(u"Dial", u"{A1B2C3D4-2000-4000-8000-000000000017}", {{2, 0}, {0, plat::AIF_DEFAULT}}));
  } else if (major == 3 && minor == 0) {
    spec.name = u"Gauge Library 3.0";
    spec.types.push_back(Class(u"Meter", u"{A1B2C3D4-3000-4000-8000-000000000017}", {{0, plat::AIF_DEFAULT}}));
  } else {
    return plat::AR_LIBNOTREGISTERED;
  }
  *out = plat::CreateAutoTypeLib(spec);
  // CreateAutoTypeLib answers null for a description it refuses, such as an index without a type.
  return *out ? plat::AR_OK : plat::AR_FAIL;
}
