/********************************************************************************
 * Morvane SOAPClient machine generated ScriptModule
 *
 *         WSDL: http://127.0.0.1:PORT/wsdl
 *  Create Date: DATE
 *
 *      Service: Calculator
 *         Port: http://127.0.0.1:PORT/soap
 *
 * The soapcalc example's calculator
 *
 */

/****************************************
 * Method:      Add
 * SOAP Action: urn:soapcalc#Add
 * Description: a + b
 *
 * Arguments:
 *
 *   a (float)
 *   b (float)
 *   callback (optional) Callback function to make call asynchronous
 *   callbackArg (optional) User defined callback argument if callback specified
 *
 * Returns:
 *
 *   float
 */
function Add(a, b, callback, callbackArg)
{
	var args = [a,b];


	if (callback)
		invokeMethodAsync("Calculator", "Add", args, [callback, callbackArg]);
	else
		return invokeMethod("Calculator", "Add", args);
}

/****************************************
 * Method:      Divide
 * SOAP Action: urn:soapcalc#Divide
 * Description: a / b
 *
 * Arguments:
 *
 *   a (float)
 *   b (float)
 *   callback (optional) Callback function to make call asynchronous
 *   callbackArg (optional) User defined callback argument if callback specified
 *
 * Returns:
 *
 *   float
 */
function Divide(a, b, callback, callbackArg)
{
	var args = [a,b];


	if (callback)
		invokeMethodAsync("Calculator", "Divide", args, [callback, callbackArg]);
	else
		return invokeMethod("Calculator", "Divide", args);
}

/****************************************
 * Method:      Stats
 * SOAP Action: urn:soapcalc#Stats
 *
 * Arguments:
 *
 *   values (Array of float)
 *   callback (optional) Callback function to make call asynchronous
 *   callbackArg (optional) User defined callback argument if callback specified
 *
 * Returns:
 *
 *   Summary
 */
function Stats(values, callback, callbackArg)
{
	var args = [values];


	if (callback)
		invokeMethodAsync("Calculator", "Stats", args, [callback, callbackArg]);
	else
		return invokeMethod("Calculator", "Stats", args);
}

