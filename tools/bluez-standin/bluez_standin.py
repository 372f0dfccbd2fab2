'''A stand-in for bluetoothd on a private system bus: one adapter (hci0) and Kelvor's lights.

A python-dbusmock template (`python3 -m dbusmock --system --template bluez_standin.py -p JSON`).
It speaks the part of BlueZ's D-Bus API that QtBluetooth's BlueZ backend uses: the object
manager, Adapter1 (power, discovery), Device1 (connect, disconnect, RSSI, names, services
resolved) and the GATT objects of a light (FFE0/FFE4 with its configuration descriptor,
FFE5/FFE9, FFF0/FFF1), with bluetoothd's habits: a method's reply goes out before the property
signals it causes; devices BlueZ merely remembers carry no RSSI, devices heard in this scan do;
a device's Alias is its address until a name is known; a link counts as up once
ServicesResolved turns true; notifications are switched with StartNotify/StopNotify.

The lights answer like the simulated devices (access-code check, status, light change) and can
append every frame to a trace file in the simulated world's format.

Parameters (JSON object): "lights" ("orbix:<id>,tesma:<id>", "none" for none; default one of
each), "trace" (file path), "accesscode" (10 hex digits), "adapter" (false: start without one),
"powered" (false: start switched off).

Tests script it through the interface org.kelvor.BluezStandIn on "/".
'''

import hashlib
import time

import dbus
import dbus.service
from dbusmock import mockobject
from gi.repository import GLib

BUS_NAME = 'org.bluez'
MAIN_OBJ = '/'
MAIN_IFACE = 'org.kelvor.BluezStandIn'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

CONTROL = 'org.kelvor.BluezStandIn'
OBJECT_MANAGER = 'org.freedesktop.DBus.ObjectManager'
PROPERTIES = 'org.freedesktop.DBus.Properties'
ADAPTER = 'org.bluez.Adapter1'
DEVICE = 'org.bluez.Device1'
SERVICE = 'org.bluez.GattService1'
CHARACTERISTIC = 'org.bluez.GattCharacteristic1'
DESCRIPTOR = 'org.bluez.GattDescriptor1'
ADAPTER_PATH = '/org/bluez/hci0'

DEFAULT_ACCESS_CODE = bytes.fromhex('3A7C51E90D')
DEFAULT_LIGHTS = 'orbix:A1B2C3D4E5F6,tesma:9F8E7D6C5B4A'


def uuid16(value):
    return f'0000{value:04x}-0000-1000-8000-00805f9b34fb'


# Timing in milliseconds; tests may shorten or stretch it with SetTiming.
TIMING = {
    'latency': 10,          # every answer of the radio
    'advertising': 60,      # a scan hears an advertiser this long after it starts
    'scanResponse': 250,    # a name sent in the scan response arrives this much later
    'rssiEvery': 700,       # heard devices report a new RSSI this often while scanning
    'connectTimeout': 2500,  # BlueZ gives up connecting to a device that does not advertise
}

STATE = {
    'adapter': False,
    'powered': True,
    'discovering': False,
    'refusing': False,
    'trace': None,
    'start': time.monotonic(),
    'mock': None,
    'rssiTimer': None,
}
LIGHTS = {}  # id -> Light


class Light:
    def __init__(self, kind, ident, address=None):
        self.kind = kind
        self.id = ident
        if kind == 'orbix':
            self.name = 'Orbix-' + ident[:12]
        elif kind == 'tesma':
            self.name = 'Qk508r-' + ident[:8]
        else:
            self.name = ident
        if address is None:
            digest = hashlib.md5(ident.encode()).digest()
            address = ':'.join(f'{b:02X}' for b in bytes([digest[0] | 0xC0]) + digest[1:6])
        self.address = address
        self.path = ADAPTER_PATH + '/dev_' + address.replace(':', '_')
        self.exported = False
        self.advertising = True
        self.late_name = False
        self.name_known = True
        self.heard = False
        self.rssi = -52
        self.connected = False
        self.connecting = None  # (ok, err, timer) of a Connect waiting for its answer
        self.behaviour = 'accept'
        self.access_code = DEFAULT_ACCESS_CODE
        self.unlocked = False
        self.notifying = False
        self.status = {'battery': 85, 'product': 3 if kind == 'orbix' else 2, 'version': 12,
                       'mode': 1, 'intensity': 100}
        if kind == 'tesma':
            self.status['battery'] = 100
        self.received = []
        self.gatt_paths = []

    def services(self):
        if self.kind not in ('orbix', 'tesma'):
            return []
        return [uuid16(0xFFE0), uuid16(0xFFE5), uuid16(0xFFF0)]

    def alias(self):
        return self.name if self.name_known else self.address.replace(':', '-')

    def device_props(self):
        props = {
            'Address': dbus.String(self.address, variant_level=1),
            'AddressType': dbus.String('random', variant_level=1),
            'Alias': dbus.String(self.alias(), variant_level=1),
            'Paired': dbus.Boolean(False, variant_level=1),
            'Trusted': dbus.Boolean(False, variant_level=1),
            'Blocked': dbus.Boolean(False, variant_level=1),
            'LegacyPairing': dbus.Boolean(False, variant_level=1),
            'Connected': dbus.Boolean(self.connected, variant_level=1),
            'ServicesResolved': dbus.Boolean(self.connected, variant_level=1),
            'UUIDs': dbus.Array(self.services(), signature='s', variant_level=1),
            'Adapter': dbus.ObjectPath(ADAPTER_PATH, variant_level=1),
        }
        if self.name_known:
            props['Name'] = dbus.String(self.name, variant_level=1)
        if self.heard:
            props['RSSI'] = dbus.Int16(self.rssi, variant_level=1)
        return props


def mock():
    return STATE['mock']


def now_ms():
    return int((time.monotonic() - STATE['start']) * 1000)


def later(ms, fn, *args):
    def run():
        fn(*args)
        return False
    return GLib.timeout_add(max(0, int(ms)), run)


def emit_changed(path, interface, changed, invalidated=()):
    obj = mockobject.objects.get(path)
    if obj is None:
        return
    for k, v in changed.items():
        obj.props.setdefault(interface, {})[k] = v
    for k in invalidated:
        obj.props.get(interface, {}).pop(k, None)
    obj.EmitSignal(PROPERTIES, 'PropertiesChanged', 'sa{sv}as',
                   [interface, dbus.Dictionary(changed, signature='sv'), dbus.Array(invalidated, signature='s')])


def export(path, interfaces):
    '''Adds an object with {interface: (props, [methods])} and announces it.'''
    first = next(iter(interfaces))
    mock().AddObject(path, first, interfaces[first][0], [])
    obj = mockobject.objects[path]
    for iface, (props, methods) in interfaces.items():
        obj.props[iface] = props
        for fn in methods:
            obj.methods.setdefault(iface, {})[fn.__name__] = (
                fn._dbus_in_signature or '', fn._dbus_out_signature or '', '', fn)
    mock().EmitSignal(OBJECT_MANAGER, 'InterfacesAdded', 'oa{sa{sv}}',
                      [dbus.ObjectPath(path), dbus.Dictionary(obj.props, signature='sa{sv}')])
    return obj


def unexport(path):
    obj = mockobject.objects.get(path)
    if obj is None:
        return
    interfaces = list(obj.props.keys())
    obj.remove_from_connection()
    del mockobject.objects[path]
    mock().EmitSignal(OBJECT_MANAGER, 'InterfacesRemoved', 'oas',
                      [dbus.ObjectPath(path), dbus.Array(interfaces, signature='s')])


def light_at(path):
    for light in LIGHTS.values():
        if path == light.path or path.startswith(light.path + '/'):
            return light
    return None


def bluez_error(name, text):
    return dbus.exceptions.DBusException(text, name='org.bluez.Error.' + name)


def refuse_if_asked():
    if STATE['refusing']:
        raise dbus.exceptions.DBusException('Rejected send message', name='org.freedesktop.DBus.Error.AccessDenied')


# ---- trace -------------------------------------------------------------------------------

def trace(light, direction, data, delivered=True):
    path = STATE['trace']
    if not path:
        return
    hexes = [f'{b:02X}' for b in data]
    if len(data) >= 3 and data[0] == 0xF1 and data[2] == 0x3F:
        hexes = hexes[:3] + ['**'] * (len(hexes) - 3)
    line = f'{now_ms()} {light.id} {direction} {" ".join(hexes)}'
    if not delivered:
        line += ' (not delivered: notifications off)'
    with open(path, 'a', encoding='utf-8') as f:
        f.write(line + '\n')


# ---- the light's firmware ----------------------------------------------------------------

def notify_path(light):
    return light.path + '/service0010/char0011'


def send(light, value):
    value = bytes(value)
    delivered = light.connected and light.notifying
    if light.connected:
        obj = mockobject.objects.get(notify_path(light))
        if obj is not None:
            changed = {'Value': dbus.Array(value, signature='y', variant_level=1)}
            if delivered:
                emit_changed(notify_path(light), CHARACTERISTIC, changed)
            else:
                obj.props[CHARACTERISTIC].update(changed)
    trace(light, 'sent', value, delivered)


def handle_command(light, data):
    if not light.connected or len(data) < 3 or data[0] != 0xF1:
        return
    sub = data[2]
    s = light.status
    if sub == 0x3F:
        if len(data) == 8 and data[1] == 6 and bytes(data[3:8]) == light.access_code:
            light.unlocked = True
            send(light, [0xF2, 0x02, 0x3F, 0x01])
        else:
            send(light, [0xF2, 0x02, 0x3F, 0x00])
    elif sub == 0x2F:
        if light.unlocked and len(data) == 3 and data[1] == 1:
            send(light, [0xF2, 0x06, 0x2F, s['battery'], s['product'], s['version'], s['mode'], s['intensity']])
    elif sub == 0x1F:
        if light.unlocked and len(data) == 17 and data[1] == 0x0F:
            s['mode'] = data[15]
            s['intensity'] = data[16]
            send(light, [0xF2, 0x02, 0x1F, 0x01, s['mode'], s['intensity']])


# ---- GATT objects ------------------------------------------------------------------------

@dbus.service.method(CHARACTERISTIC, in_signature='a{sv}', out_signature='ay')
def ReadValue(self, _options):
    value = self.props.get(CHARACTERISTIC, self.props.get(DESCRIPTOR, {})).get('Value', dbus.Array([], signature='y'))
    return dbus.Array(value, signature='y')


@dbus.service.method(DESCRIPTOR, in_signature='a{sv}', out_signature='ay')
def ReadDescriptorValue(self, _options):
    return dbus.Array(self.props[DESCRIPTOR].get('Value', []), signature='y')


ReadDescriptorValue.__name__ = 'ReadValue'


@dbus.service.method(CHARACTERISTIC, in_signature='aya{sv}', out_signature='')
def WriteValue(self, value, options):
    light = light_at(self.path)
    if light is None or not light.connected:
        raise bluez_error('NotConnected', 'Not connected')
    # As bluetoothd: a write with response only where the characteristic offers one.
    flags = [str(f) for f in self.props[CHARACTERISTIC]['Flags']]
    kind = str(options.get('type', ''))
    if (kind == 'request' or (not kind and 'write' in flags)) and 'write' not in flags:
        raise bluez_error('NotSupported', 'Operation is not supported')
    if kind == 'command' and 'write-without-response' not in flags:
        raise bluez_error('NotSupported', 'Operation is not supported')
    data = bytes(value)
    light.received.append(data)
    trace(light, 'received', data)
    if self.path.endswith('char0015'):
        later(TIMING['latency'], handle_command, light, data)


@dbus.service.method(DESCRIPTOR, in_signature='aya{sv}', out_signature='')
def WriteDescriptorValue(self, _value, _options):
    raise bluez_error('NotPermitted', 'Write not permitted')


WriteDescriptorValue.__name__ = 'WriteValue'


def set_notifying(obj, ok, err, on):
    """Switches a characteristic's notifications; bluetoothd answers first, then signals."""
    light = light_at(obj.path)
    if light is None or not light.connected:
        err(bluez_error('NotConnected', 'Not connected'))
        return

    def answer():
        ok()
        light.notifying = on
        emit_changed(obj.path, CHARACTERISTIC, {'Notifying': dbus.Boolean(on, variant_level=1)})
    later(TIMING['latency'], answer)


@dbus.service.method(CHARACTERISTIC, in_signature='', out_signature='', async_callbacks=('ok', 'err'))
def StartNotify(self, ok, err):
    set_notifying(self, ok, err, True)


@dbus.service.method(CHARACTERISTIC, in_signature='', out_signature='', async_callbacks=('ok', 'err'))
def StopNotify(self, ok, err):
    set_notifying(self, ok, err, False)


def export_gatt(light):
    def service(path, uuid):
        export(path, {SERVICE: ({
            'UUID': dbus.String(uuid16(uuid), variant_level=1),
            'Device': dbus.ObjectPath(light.path, variant_level=1),
            'Primary': dbus.Boolean(True, variant_level=1),
            'Includes': dbus.Array([], signature='o', variant_level=1),
        }, [])})
        light.gatt_paths.append(path)

    def characteristic(path, service_path, uuid, flags, value=b''):
        export(path, {CHARACTERISTIC: ({
            'UUID': dbus.String(uuid16(uuid), variant_level=1),
            'Service': dbus.ObjectPath(service_path, variant_level=1),
            'Value': dbus.Array(value, signature='y', variant_level=1),
            'Notifying': dbus.Boolean(False, variant_level=1),
            'Flags': dbus.Array(flags, signature='s', variant_level=1),
        }, [ReadValue, WriteValue, StartNotify, StopNotify])})
        light.gatt_paths.append(path)

    base = light.path
    service(base + '/service0010', 0xFFE0)
    characteristic(notify_path(light), base + '/service0010', 0xFFE4, ['read', 'notify'])
    export(notify_path(light) + '/desc0013', {DESCRIPTOR: ({
        'UUID': dbus.String(uuid16(0x2902), variant_level=1),
        'Characteristic': dbus.ObjectPath(notify_path(light), variant_level=1),
        'Value': dbus.Array(b'\x00\x00', signature='y', variant_level=1),
        'Flags': dbus.Array(['read', 'write'], signature='s', variant_level=1),
    }, [ReadDescriptorValue, WriteDescriptorValue])})
    light.gatt_paths.append(notify_path(light) + '/desc0013')
    service(base + '/service0014', 0xFFE5)
    characteristic(base + '/service0014/char0015', base + '/service0014', 0xFFE9,
                   ['write-without-response'])
    service(base + '/service0017', 0xFFF0)
    characteristic(base + '/service0017/char0018', base + '/service0017', 0xFFF1, ['read'], b'\x00')


def remove_gatt(light):
    for path in reversed(light.gatt_paths):
        unexport(path)
    light.gatt_paths = []


# ---- devices -----------------------------------------------------------------------------

def link_up(light):
    light.connected = True
    emit_changed(light.path, DEVICE, {'Connected': dbus.Boolean(True, variant_level=1)})
    export_gatt(light)
    emit_changed(light.path, DEVICE, {'ServicesResolved': dbus.Boolean(True, variant_level=1)})


def link_down(light):
    if not light.connected:
        return
    light.connected = False
    light.unlocked = False
    light.notifying = False
    emit_changed(light.path, DEVICE, {'ServicesResolved': dbus.Boolean(False, variant_level=1)})
    emit_changed(light.path, DEVICE, {'Connected': dbus.Boolean(False, variant_level=1)})
    remove_gatt(light)
    # Free again: it advertises, and a running scan hears it.
    if STATE['discovering']:
        later(TIMING['advertising'], hear, light)


def fail_pending(light, name, text):
    if light.connecting is None:
        return
    _ok, err, timer = light.connecting
    light.connecting = None
    if timer:
        GLib.source_remove(timer)
    err(bluez_error(name, text))


@dbus.service.method(DEVICE, in_signature='', out_signature='', async_callbacks=('ok', 'err'))
def Connect(self, ok, err):
    light = light_at(self.path)
    if STATE['refusing']:
        err(dbus.exceptions.DBusException('Rejected send message', name='org.freedesktop.DBus.Error.AccessDenied'))
        return
    if light is None or not STATE['powered']:
        err(bluez_error('NotReady', 'Resource Not Ready'))
        return
    if light.connected:
        ok()
        return
    if light.connecting is not None:
        err(bluez_error('InProgress', 'In Progress'))
        return

    def attempt():
        if light.connecting is None:
            return
        light.connecting = None
        ok()
        link_up(light)

    if light.behaviour == 'fail':
        light.connecting = (ok, err, None)
        later(TIMING['latency'], fail_pending, light, 'Failed', 'Software caused connection abort')
    elif light.behaviour == 'hang':
        light.connecting = (ok, err, None)
    elif not light.advertising:
        timer = later(TIMING['connectTimeout'], fail_pending, light, 'Failed', 'le-connection-abort-by-local')
        light.connecting = (ok, err, timer)
    else:
        light.connecting = (ok, err, later(TIMING['latency'], attempt))


@dbus.service.method(DEVICE, in_signature='', out_signature='', async_callbacks=('ok', 'err'))
def Disconnect(self, ok, err):
    light = light_at(self.path)
    if light is None:
        err(bluez_error('DoesNotExist', 'Does Not Exist'))
        return
    if light.connecting is not None:
        fail_pending(light, 'Failed', 'Operation aborted')
        ok()
        return

    def answer():
        ok()
        link_down(light)
    later(TIMING['latency'], answer)


@dbus.service.method(DEVICE, in_signature='', out_signature='')
def Pair(self):
    raise bluez_error('AuthenticationFailed', 'Authentication Failed')


def export_device(light):
    if light.exported or not STATE['adapter']:
        return
    export(light.path, {DEVICE: (light.device_props(), [Connect, Disconnect, Pair])})
    light.exported = True


def hear(light):
    '''The adapter hears one advertisement of the light.'''
    if not (STATE['discovering'] and STATE['powered'] and light.advertising) or light.connected:
        return
    first = not light.heard
    light.heard = True
    if not light.exported:
        if light.late_name:
            light.name_known = False
        export_device(light)
    elif first:
        emit_changed(light.path, DEVICE, {'RSSI': dbus.Int16(light.rssi, variant_level=1)})
    if not light.name_known:
        later(TIMING['scanResponse'], reveal_name, light)


def reveal_name(light):
    if light.name_known or not light.exported or not STATE['discovering']:
        return
    light.name_known = True
    emit_changed(light.path, DEVICE, {'Name': dbus.String(light.name, variant_level=1),
                                      'Alias': dbus.String(light.name, variant_level=1)})


def rssi_tick():
    if not STATE['discovering']:
        STATE['rssiTimer'] = None
        return False
    for light in LIGHTS.values():
        if light.heard and light.exported and light.advertising and not light.connected:
            light.rssi = -52 if light.rssi != -52 else -53
            emit_changed(light.path, DEVICE, {'RSSI': dbus.Int16(light.rssi, variant_level=1)})
    return True


def forget_rssi():
    for light in LIGHTS.values():
        if light.heard:
            light.heard = False
            if light.exported:
                emit_changed(light.path, DEVICE, {}, ['RSSI'])


def set_discovering(on):
    if STATE['discovering'] == on:
        return
    STATE['discovering'] = on
    emit_changed(ADAPTER_PATH, ADAPTER, {'Discovering': dbus.Boolean(on, variant_level=1)})
    if on:
        for light in LIGHTS.values():
            later(TIMING['advertising'], hear, light)
        if STATE['rssiTimer'] is None:
            STATE['rssiTimer'] = GLib.timeout_add(TIMING['rssiEvery'], rssi_tick)
    else:
        forget_rssi()


# ---- adapter -----------------------------------------------------------------------------

@dbus.service.method(ADAPTER, in_signature='', out_signature='', async_callbacks=('ok', 'err'))
def StartDiscovery(self, ok, err):
    if STATE['refusing']:
        err(bluez_error('NotAuthorized', 'Operation Not Authorized'))
        return
    if not STATE['powered']:
        err(bluez_error('NotReady', 'Resource Not Ready'))
        return
    ok()
    set_discovering(True)


@dbus.service.method(ADAPTER, in_signature='', out_signature='', async_callbacks=('ok', 'err'))
def StopDiscovery(self, ok, err):
    if not STATE['discovering']:
        err(bluez_error('Failed', 'No discovery started'))
        return
    ok()
    set_discovering(False)


@dbus.service.method(ADAPTER, in_signature='a{sv}', out_signature='')
def SetDiscoveryFilter(self, _filter):
    refuse_if_asked()


@dbus.service.method(ADAPTER, in_signature='', out_signature='as')
def GetDiscoveryFilters(self):
    return dbus.Array(['UUIDs', 'RSSI', 'Pathloss', 'Transport', 'DuplicateData'], signature='s')


@dbus.service.method(ADAPTER, in_signature='o', out_signature='')
def RemoveDevice(self, path):
    light = light_at(path)
    if light is None or path != light.path:
        raise bluez_error('DoesNotExist', 'Does Not Exist')
    link_down(light)
    unexport(light.path)
    light.exported = False
    light.heard = False


def adapter_props():
    return {
        'Address': dbus.String('00:1A:7D:DA:71:13', variant_level=1),
        'AddressType': dbus.String('public', variant_level=1),
        'Name': dbus.String('kelvor-standin', variant_level=1),
        'Alias': dbus.String('kelvor-standin', variant_level=1),
        'Class': dbus.UInt32(0x0c010c, variant_level=1),
        'Powered': dbus.Boolean(STATE['powered'], variant_level=1),
        'Discoverable': dbus.Boolean(False, variant_level=1),
        'DiscoverableTimeout': dbus.UInt32(180, variant_level=1),
        'Pairable': dbus.Boolean(True, variant_level=1),
        'PairableTimeout': dbus.UInt32(0, variant_level=1),
        'Discovering': dbus.Boolean(False, variant_level=1),
        'UUIDs': dbus.Array([uuid16(0x1800), uuid16(0x1801)], signature='s', variant_level=1),
        'Modalias': dbus.String('usb:v1D6Bp0246d0542', variant_level=1),
    }


def add_adapter():
    if STATE['adapter']:
        return
    export(ADAPTER_PATH, {ADAPTER: (adapter_props(), [StartDiscovery, StopDiscovery, SetDiscoveryFilter,
                                                      GetDiscoveryFilters, RemoveDevice])})
    STATE['adapter'] = True
    for light in LIGHTS.values():
        if light.remembered:
            export_device(light)


def remove_adapter():
    if not STATE['adapter']:
        return
    for light in LIGHTS.values():
        if light.connecting is not None:
            fail_pending(light, 'Failed', 'Adapter removed')
        if light.exported:
            light.connected = False
            remove_gatt(light)
            unexport(light.path)
            light.exported = False
            light.heard = False
    STATE['discovering'] = False
    unexport(ADAPTER_PATH)
    STATE['adapter'] = False


def set_powered(on):
    if STATE['powered'] == on:
        return
    if not on:
        set_discovering(False)
        for light in LIGHTS.values():
            fail_pending(light, 'Failed', 'Adapter powered off')
            link_down(light)
    STATE['powered'] = on
    if STATE['adapter']:
        emit_changed(ADAPTER_PATH, ADAPTER, {'Powered': dbus.Boolean(on, variant_level=1)})


def add_light(kind, ident, remembered=False, advertising=True, late_name=False, address=None):
    light = Light(kind, ident, address)
    light.advertising = advertising
    light.late_name = late_name
    light.remembered = remembered
    LIGHTS[ident] = light
    if remembered:
        export_device(light)
    elif STATE['discovering']:
        later(TIMING['advertising'], hear, light)
    return light


def light_named(ident):
    light = LIGHTS.get(str(ident))
    if light is None:
        raise dbus.exceptions.DBusException('no light ' + str(ident), name=CONTROL + '.NoSuchLight')
    return light


# ---- control interface (tests) -----------------------------------------------------------

@dbus.service.method(CONTROL, in_signature='', out_signature='')
def AddAdapter(self):
    add_adapter()


@dbus.service.method(CONTROL, in_signature='', out_signature='')
def RemoveAdapter(self):
    remove_adapter()


@dbus.service.method(CONTROL, in_signature='b', out_signature='')
def SetPowered(self, on):
    set_powered(bool(on))


@dbus.service.method(CONTROL, in_signature='b', out_signature='')
def SetRefusing(self, on):
    STATE['refusing'] = bool(on)


@dbus.service.method(CONTROL, in_signature='a{sv}', out_signature='')
def SetTiming(self, timing):
    for k, v in timing.items():
        TIMING[str(k)] = int(v)


@dbus.service.method(CONTROL, in_signature='ssa{sv}', out_signature='s')
def AddLight(self, kind, ident, options):
    light = add_light(str(kind), str(ident), bool(options.get('remembered', False)),
                      bool(options.get('advertising', True)), bool(options.get('lateName', False)),
                      str(options['address']) if 'address' in options else None)
    return light.address


@dbus.service.method(CONTROL, in_signature='sb', out_signature='')
def SetAdvertising(self, ident, on):
    light = light_named(ident)
    light.advertising = bool(on)
    if on and STATE['discovering']:
        later(TIMING['advertising'], hear, light)


@dbus.service.method(CONTROL, in_signature='ss', out_signature='')
def SetConnectBehaviour(self, ident, behaviour):
    light_named(ident).behaviour = str(behaviour)


@dbus.service.method(CONTROL, in_signature='s', out_signature='')
def Drop(self, ident):
    link_down(light_named(ident))


@dbus.service.method(CONTROL, in_signature='say', out_signature='')
def Notify(self, ident, value):
    send(light_named(ident), bytes(value))


@dbus.service.method(CONTROL, in_signature='s', out_signature='aay')
def ReceivedFrames(self, ident):
    return dbus.Array([dbus.ByteArray(f) for f in light_named(ident).received], signature='ay')


@dbus.service.method(CONTROL, in_signature='s', out_signature='a{sv}')
def LightState(self, ident):
    light = light_named(ident)
    return dbus.Dictionary({
        'address': dbus.String(light.address),
        'connected': dbus.Boolean(light.connected),
        'unlocked': dbus.Boolean(light.unlocked),
        'notifying': dbus.Boolean(light.notifying),
        'mode': dbus.Int32(light.status['mode']),
        'intensity': dbus.Int32(light.status['intensity']),
    }, signature='sv')


@dbus.service.method(CONTROL, in_signature='', out_signature='a{sv}')
def AdapterState(self):
    return dbus.Dictionary({'present': dbus.Boolean(STATE['adapter']),
                            'powered': dbus.Boolean(STATE['powered']),
                            'discovering': dbus.Boolean(STATE['discovering'])}, signature='sv')


@dbus.service.method(OBJECT_MANAGER, in_signature='', out_signature='a{oa{sa{sv}}}')
def GetManagedObjects(self):
    refuse_if_asked()
    return dbus.Dictionary({dbus.ObjectPath(k): dbus.Dictionary(v.props, signature='sa{sv}')
                            for k, v in mockobject.objects.items() if k != '/'}, signature='oa{sa{sv}}')


def load(mock_object, parameters):
    STATE['mock'] = mock_object
    STATE['start'] = time.monotonic()
    # Our own object manager answer (it can refuse, as a locked-down bus does).
    mock_object.methods.setdefault(OBJECT_MANAGER, {})['GetManagedObjects'] = (
        '', 'a{oa{sa{sv}}}', '', GetManagedObjects)
    mock_object.AddObject('/org/bluez', 'org.bluez.AgentManager1', {}, [
        ('RegisterAgent', 'os', '', ''),
        ('RequestDefaultAgent', 'o', '', ''),
        ('UnregisterAgent', 'o', '', ''),
    ])
    mockobject.objects['/org/bluez'].AddMethods('org.bluez.ProfileManager1', [
        ('RegisterProfile', 'osa{sv}', '', ''),
        ('UnregisterProfile', 'o', '', ''),
    ])
    STATE['trace'] = str(parameters.get('trace', '')) or None
    STATE['powered'] = bool(parameters.get('powered', True))
    code = bytes.fromhex(str(parameters.get('accesscode', DEFAULT_ACCESS_CODE.hex())))
    if bool(parameters.get('adapter', True)):
        add_adapter()
    lights = str(parameters.get('lights', DEFAULT_LIGHTS))
    if lights != 'none':
        for entry in lights.split(','):
            kind, _, ident = entry.strip().partition(':')
            if kind in ('orbix', 'tesma') and ident:
                add_light(kind, ident).access_code = code
