/********************************************************************************
 * Morvane SOAPClient machine generated ScriptModule
 *
 *         WSDL: http://127.0.0.1/shop.wsdl
 *  Create Date: DATE
 *
 *      Service: Shop-Front
 *         Port: http://shop.example/stock
 *
 * The shop's stock room
 *
 */

/****************************************
 * Method:      Count
 * SOAP Action: urn:shop#Count
 *
 * Arguments:
 *
 *   callback (optional) Callback function to make call asynchronous
 *   callbackArg (optional) User defined callback argument if callback specified
 *
 * Returns:
 *
 *   Array of int
 */
function Count(callback, callbackArg)
{
	var args = [];


	if (callback)
		invokeMethodAsync("Shop-Front", "Count", args, [callback, callbackArg]);
	else
		return invokeMethod("Shop-Front", "Count", args);
}

/****************************************
 * Method:      GetCustomer
 * SOAP Action: urn:shop#GetCustomer
 * Description: Reads one customer
 *
 * Arguments:
 *
 *   id (int)
 *   callback (optional) Callback function to make call asynchronous
 *   callbackArg (optional) User defined callback argument if callback specified
 *
 * Returns:
 *
 *   Customer
 */
function GetCustomer(id, callback, callbackArg)
{
	var args = [id];


	if (callback)
		invokeMethodAsync("Shop.Front", "GetCustomer", args, [callback, callbackArg]);
	else
		return invokeMethod("Shop.Front", "GetCustomer", args);
}

/****************************************
 * Method:      Ping
 * SOAP Action: urn:shop#Ping
 *
 * Arguments:
 *
 *   callback (optional) Callback function to make call asynchronous
 *   callbackArg (optional) User defined callback argument if callback specified
 *
 * Returns:
 *
 *   bool
 */
function Ping(callback, callbackArg)
{
	var args = [];


	if (callback)
		invokeMethodAsync("Shop.Front", "Ping", args, [callback, callbackArg]);
	else
		return invokeMethod("Shop.Front", "Ping", args);
}

/****************************************
 * Method:      saveCustomer
 * SOAP Action: urn:shop#saveCustomer
 *
 * Arguments:
 *
 *   customer (Customer)
 *   callback (string)
 *   args (Array of int)
 *   _callback (optional) Callback function to make call asynchronous
 *   callbackArg (optional) User defined callback argument if callback specified
 *
 * Returns:
 *
 *   bool
 */
function saveCustomer(customer, callback, args, _callback, callbackArg)
{
	var _args = [customer,callback,args];


	if (_callback)
		invokeMethodAsync("Shop.Front", "saveCustomer", _args, [_callback, callbackArg]);
	else
		return invokeMethod("Shop.Front", "saveCustomer", _args);
}

/****************************************
 * Method:      Schedule
 *
 * Arguments:
 *
 *   _invokeMethod (string)
 *   when (date)
 *   rate (float)
 *   callback (optional) Callback function to make call asynchronous
 *   callbackArg (optional) User defined callback argument if callback specified
 *
 * Returns:
 *
 *   Array of int
 */
function Schedule(_invokeMethod, when, rate, callback, callbackArg)
{
	var args = [_invokeMethod,when,rate];


	if (callback)
		invokeMethodAsync("Shop.Front", "Schedule", args, [callback, callbackArg]);
	else
		return invokeMethod("Shop.Front", "Schedule", args);
}

