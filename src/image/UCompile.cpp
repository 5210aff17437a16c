#include "image/UCompile.h"

#include "image/CompileError.h"
#include "image/ImageBytes.h"
#include "image/MBusBlock.h"
#include "image/MqttBlock.h"
#include "image/ProjectXml.h"
#include "platform/Files.h"
#include "shell/Shell.h"

#include <algorithm>
#include <cstring>

namespace tessarel::image {

namespace fs = std::filesystem;

namespace {

Image compile(const fs::path& folder) {
    // Each file is parsed by the step that reads it and released after it.
    ProjectXml parGenFile;
    Load_Project_File(parGenFile, folder, kParGenName);
    const ParGenReader parGen(parGenFile);

    // Steps 1 to 3: everything from scratch.
    ParameterBlock params;
    Reset_Parameter_Block(params);
    TMQTT mqtt;
    Reset_MQTT_Record(mqtt);
    // Step 4: "ParGen.xml" into the parameter block and the MQTT record.
    Read_Parameters(params, parGen);
    Read_MQTT_Settings(mqtt, parGen, folder);
    // Step 5: the publish topics and the layout of the MQTT block.
    {
        ProjectXml topicsFile;
        Load_Project_File(topicsFile, folder, kTopicsName);
        Read_MQTT_Topics(mqtt, topicsFile);
    }
    // Step 6: the constant links.
    putLE(params.data() + kWirelessTableAddressOffset, kBank2Address + kWirelessTableOffset, 4);
    putLE(params.data() + kMBusBlockAddressOffset, kBank2Address + kMBusBlockOffset, 4);
    // Step 7: the M-Bus block, the wireless meters and their count.
    const MBusSettings mbusSettings = Read_MBus_Settings(parGen);
    MBusNetwork network;
    {
        ProjectXml networkFile;
        Load_Project_File(networkFile, folder, kNetworkName);
        network = Read_Network(networkFile, mbusSettings);
    }
    const std::size_t mbusLength = MBus_Block_Length(network, mbusSettings);
    const std::size_t total = kMBusBlockOffset + mbusLength + mqtt.Length;
    if (total > kBank2Capacity)
        throw CompileError("The project exceeds a capacity of the device: bank 2 would take " + std::to_string(total) +
                           " bytes, more than " + std::to_string(kBank2Capacity) + ".");
    const std::vector<std::uint8_t> mbus = Build_MBus_Block(network, mbusSettings);
    params[kWirelessCountOffset] = static_cast<std::uint8_t>(network.Wireless.size());
    // Step 8: the address of the MQTT block.
    const auto mqttAddress = static_cast<std::uint32_t>(kBank2Address + kMBusBlockOffset + mbus.size());
    putLE(params.data() + kMqttBlockAddressOffset, mqttAddress, 4);
    // Step 9: the checksum, and the block into both banks.
    Store_Checksum(params);
    Image image;
    image.mbusLength = mbus.size();
    image.mqttLength = mqtt.Length;
    image.bank2.assign(total, 0);
    std::copy(params.begin(), params.end(), image.bank2.begin());
    image.bank3 = params;
    // Steps 10 to 12: M-Bus block, MQTT block, wireless meter table.
    std::copy(mbus.begin(), mbus.end(), image.bank2.begin() + static_cast<std::ptrdiff_t>(kMBusBlockOffset));
    Serialise_MQTT_Block(mqtt, mqttAddress, image.bank2.data() + kMBusBlockOffset + mbus.size());
    Write_Wireless_Table(network.Meters, image.bank2.data() + kWirelessTableOffset);

    CompileFacts& facts = image.facts;
    facts.wiredNodes = network.Wired.size();
    facts.wirelessNodes = network.Wireless.size();
    for (const auto* list : {&network.Wired, &network.Wireless})
        for (const auto& node : *list) facts.variables += node.Variabili.size();
    facts.publishTopics = mqtt.Publish.size();
    facts.topicExtent = mbusSettings.rawMode ? 1 : 1024;
    facts.mqttRecordsOffset = mqtt.Publish_Offset;
    facts.leftOut = std::move(network.LeftOut);
    if (facts.publishTopics > facts.topicExtent)
        facts.leftOut.push_back("publish topics " + std::to_string(facts.topicExtent + 1) + " to " +
                                std::to_string(facts.publishTopics) + " of \"" + std::string(kTopicsName) +
                                "\": beyond the " + std::to_string(facts.topicExtent) + " topic" +
                                (facts.topicExtent == 1 ? "" : "s") + " of the working mode");
    return image;
}

} // namespace

CompileResult Compile_Image(const fs::path& projectFolder) {
    CompileResult result;
    try {
        result.image = compile(projectFolder);
    } catch (const CompileError& e) {
        result.error = e.what();
    } catch (const std::bad_alloc&) {
        result.error = "The project cannot be compiled: not enough memory.";
    }
    return result;
}

std::string Write_Bank_Files(const Image& image, const fs::path& projectFolder) {
    const fs::path bin = projectFolder / "bin";
    // The banks hold the MQTT, Wi-Fi and cellular passwords and the TLS key:
    // owner only, inside the project folder.
    // Both files are written and flushed before either replaces its old one,
    // so a stop leaves at worst a pair that Check_Bank_Files refuses.
    const platform::FileContent banks[] = {
        {bin / kBank2FileName, {reinterpret_cast<const char*>(image.bank2.data()), image.bank2.size()},
         platform::kPrivateFileMode, projectFolder},
        {bin / kBank3FileName, {reinterpret_cast<const char*>(image.bank3.data()), image.bank3.size()},
         platform::kPrivateFileMode, projectFolder},
    };
    std::size_t failed = 0;
    const std::string why = platform::writeFilesAtomic(banks, &failed);
    if (!why.empty()) return "The file \"" + banks[failed].path.string() + "\" cannot be written: " + why + ".";
    return {};
}

bool Compile_And_Write(shell::Shell& shell, const fs::path& projectFolder) {
    CompileResult result = Compile_Image(projectFolder);
    if (!result.ok()) {
        shell.dialogs.error(result.error);
        return false;
    }
    std::string why = Write_Bank_Files(*result.image, projectFolder);
    if (!why.empty()) {
        shell.dialogs.error(why);
        return false;
    }
    return true;
}

} // namespace tessarel::image
