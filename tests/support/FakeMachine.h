#pragma once

#include "serial/DeviceInventory.h"

#include <map>
#include <set>
#include <vector>

// A machine's serial devices made up for a test: links, device nodes, nodes
// this user may not open, and the USB adapters the system lists. Nothing of
// the real machine is read through it.
struct FakeMachine
{
    std::map<QString, QString> links; // link path -> absolute target
    std::set<QString> devices;
    std::set<QString> denied;
    std::vector<serial::UsbFacts> adapters;

    QString resolve(const QString& path) const
    {
        QString at = path;
        for (int step = 0; step < 8; ++step) {
            if (devices.count(at) != 0) {
                return at;
            }
            const auto link = links.find(at);
            if (link == links.end()) {
                return {};
            }
            at = link->second;
        }
        return {};
    }

    serial::DeviceInventory inventory() const
    {
        serial::DeviceInventory inventory;
        inventory.exists = [this](const QString& path) { return !resolve(path).isEmpty(); };
        inventory.linkTarget = [this](const QString& path) {
            const auto link = links.find(path);
            return link == links.end() ? QString() : link->second;
        };
        inventory.resolved = [this](const QString& path) { return resolve(path); };
        inventory.accessible = [this](const QString& path) {
            return denied.count(resolve(path)) == 0;
        };
        inventory.usbAdapters = [this] { return adapters; };
        return inventory;
    }
};
