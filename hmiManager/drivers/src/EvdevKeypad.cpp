#include "qvn/display/drivers/EvdevKeypad.h"

#include "qvn/display/drivers/KeypadReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <new>

namespace qvn::display::drivers {

namespace {

KeypadReader* readerOf(lv_indev_t* keypad) { return static_cast<KeypadReader*>(lv_indev_get_driver_data(keypad)); }

void releaseReader(lv_indev_t* keypad) {
    delete readerOf(keypad);
    lv_indev_set_driver_data(keypad, nullptr);
}

void readKeys(lv_indev_t* keypad, lv_indev_data_t* data) {
    KeypadReader* reader = readerOf(keypad);
    if (reader == nullptr) {
        return;
    }
    const KeypadReader::State state = reader->read();
    data->key = state.key;
    data->state = state.pressed ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
    data->continue_reading = state.more;
}

void onKeypadDeleted(lv_event_t* event) { releaseReader(static_cast<lv_indev_t*>(lv_event_get_user_data(event))); }

}  // namespace

lv_indev_t* createEvdevKeypad(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    std::unique_ptr<KeypadReader> reader(new (std::nothrow) KeypadReader(fd, path));
    if (!reader) {
        ::close(fd);
        return nullptr;
    }
    lv_indev_t* keypad = lv_indev_create();
    if (keypad == nullptr) {
        return nullptr;
    }
    lv_indev_set_type(keypad, LV_INDEV_TYPE_KEYPAD);
    lv_indev_set_driver_data(keypad, reader.release());
    lv_indev_set_read_cb(keypad, readKeys);
    lv_indev_add_event_cb(keypad, onKeypadDeleted, LV_EVENT_DELETE, keypad);
    return keypad;
}

void deleteEvdevKeypad(lv_indev_t* keypad) {
    if (keypad == nullptr) {
        return;
    }
    releaseReader(keypad);
    lv_indev_delete(keypad);
}

}  // namespace qvn::display::drivers
