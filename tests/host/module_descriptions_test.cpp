// The host's description of every identifier: each pin the module binds, in its audio part and
// its graphical half, has a role, with the direction and data type the module gives it.

#include "host/module_descriptions.h"

#include <gtest/gtest.h>

#include <set>

#include "host/gui_instance.h"
#include "host/hosted_instance.h"
#include "host/module_library.h"
#include "host/session.h"
#include "sdk/events.h"

namespace {

// Pins a module makes from the host's pin list: two of them, to see their ids.
constexpr int32_t kExtraCount = 2;

// Loads the module library and checks it against the description table in both directions. For
// each identifier it creates the audio instance and the graphical one where those parts exist,
// looks up a role for each pin they bind, then looks up a bound pin for each role described. Names
// met on the way are collected, so that a last pass over the table can find descriptions no
// identifier uses. The comparison of a single role is shared by both halves.
void expectRole(const std::string& where, const host::PinRole& role, int32_t direction,
                int32_t dataType) {
    EXPECT_EQ(role.direction, direction) << where;
    EXPECT_EQ(role.dataType, dataType) << where;
    EXPECT_FALSE(role.role.empty()) << where;
    EXPECT_EQ(role.dataType == mp::kTypeList, !role.choices.empty())
        << where << ": a list pin says what its values mean, no other pin has values";
}

TEST(ModuleDescriptions, EveryPinOfEveryIdentifierIsDescribed) {
    const auto library = host::ModuleLibrary::load(host::ModuleLibrary::defaultPath());
    host::SharedMemoryPool pool;
    std::set<std::wstring> registered;
    for (const auto& entry : library->identifiers()) {
        const std::string name = host::narrow(entry.name);
        registered.insert(entry.name);
        const host::ModuleDescription* description = host::moduleDescription(entry.name);
        // Later steps dereference the description, so a missing one ends the whole test, not just
        // this identifier.
        ASSERT_NE(description, nullptr) << name << " has no description";

        if (library->hasPart(entry.name, mp::kPartAudio)) {
            host::InstanceOptions options;
            // Only modules described as taking extra pins are given some, of the described
            // direction and type, so the rest are created with default options.
            if (description->extraPins) {
                options.extraPins.assign(kExtraCount, {description->extraPins->direction,
                                                       description->extraPins->dataType});
            }
            const auto instance = host::HostedInstance::create(*library, entry.name, options, pool);
            int32_t extras = 0;
            for (const auto& [id, pin] : instance->boundPins()) {
                const std::string where = name + " pin " + std::to_string(id);
                // A pin with a role of its own is compared and done with; the rest of the loop
                // body handles pins made from the host's list.
                if (const host::PinRole* role = host::findPin(description->audioPins, id)) {
                    expectRole(where, *role, pin.direction, pin.dataType);
                    continue;
                }
                ASSERT_TRUE(description->extraPins) << where << " has no description";
                const host::ExtraPins& more = *description->extraPins;
                // Extra pins must be numbered without gaps from firstId, in the order boundPins
                // yields them: with firstId 8 the first must be 8 and the second 9. The counter
                // moves on even when a comparison fails.
                EXPECT_EQ(id, more.firstId + extras++) << where;
                EXPECT_EQ(pin.direction, more.direction) << where;
                EXPECT_EQ(pin.dataType, more.dataType) << where;
            }
            // Catches a module that binds fewer extra pins than it was given, which the loop above
            // cannot notice, and expects none where no extras are described.
            EXPECT_EQ(extras, description->extraPins ? kExtraCount : 0) << name;
            for (const host::PinRole& role : description->audioPins) {
                EXPECT_NE(instance->boundPin(role.id), nullptr)
                    << name << " describes a pin " << role.id << " it does not bind";
            }
        } else {
            // Without an audio part there is nothing to bind, so roles listed here could never be
            // checked against a pin.
            EXPECT_TRUE(description->audioPins.empty()) << name;
        }

        if (library->hasPart(entry.name, mp::kPartGui)) {
            const auto gui = host::GuiInstance::create(*library, entry.name, nullptr);
            for (const host::GuiInstance::Pin& pin : gui->pins()) {
                const std::string where = name + " graphical pin " + std::to_string(pin.id);
                const host::PinRole* role = host::findPin(description->guiPins, pin.id);
                ASSERT_NE(role, nullptr) << where << " has no description";
                // The role's own direction is passed as the expected one, so for graphical pins
                // only the data type is compared with the instance.
                expectRole(where, *role, role->direction, pin.dataType);
            }
            for (const host::PinRole& role : description->guiPins) {
                EXPECT_NE(gui->pin(role.id), nullptr)
                    << name << " describes a graphical pin " << role.id << " it does not bind";
            }
            // A link needs both ends: the audio end is looked up in the description, whose pins
            // were matched with the instance above, and the graphical end in the instance itself.
            // A module with no audio part has no audio roles, so any link it described would fail
            // here.
            for (const auto& link : description->gui.links) {
                EXPECT_NE(host::findPin(description->audioPins, link.audioPin), nullptr) << name;
                EXPECT_NE(gui->pin(link.guiPin), nullptr) << name;
            }
            // Only the pin id is checked; the bytes of the initial value are not compared with the
            // pin's type.
            for (const auto& [id, bytes] : description->gui.initialValues) {
                EXPECT_NE(gui->pin(id), nullptr) << name << " starts a pin " << id;
            }
        } else {
            EXPECT_TRUE(description->guiPins.empty()) << name;
        }
    }
    for (const host::ModuleDescription& description : host::moduleDescriptions()) {
        EXPECT_TRUE(registered.count(description.identifier))
            << host::narrow(description.identifier) << " is described but not registered";
        // Ids need to be unique only within one description, so the set starts empty for each;
        // insert reports false for a repeated id.
        std::set<int32_t> ids;
        for (const host::PinRole& role : description.audioPins) {
            EXPECT_TRUE(ids.insert(role.id).second) << host::narrow(description.identifier);
        }
    }
}

}  // namespace
